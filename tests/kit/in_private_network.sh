#!/bin/sh
# Runs the command in a network namespace of its own with only loopback up,
# so that a browser's look-ups at start reach nothing outside; where no
# namespace can be made (not root), in the machine's.
if unshare --net true 2>/dev/null; then
  exec unshare --net sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec "$@"
