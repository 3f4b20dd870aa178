#!/bin/sh
# Runs the command in a network namespace of its own with only loopback up,
# so that a browser's look-ups at start reach nothing outside; without the
# rights for one (nor a user namespace), in the machine's.
for how in "--net" "--user --map-root-user --net"; do
  # shellcheck disable=SC2086 # the options are words
  if unshare $how true 2>/dev/null; then
    exec unshare $how sh -c 'ip link set lo up && exec "$@"' sh "$@"
  fi
done
exec "$@"
