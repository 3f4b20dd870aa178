# Sourced by the dependency scripts: Debian's own source packages.
#   debian_source <package> <folder>   unpacks the package's source into <folder>
# deb-src entries are derived from the machine's own apt sources when missing.
debian_source() {
  local package=$1 folder=$2
  [ -d "$folder" ] && return 0
  if ! apt-get source --print-uris "$package" >/dev/null 2>&1; then
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -e "$f" ] || continue
      grep -q '^Types:.*deb-src' "$f" && continue
      sed 's/^Types: deb$/Types: deb-src/' "$f" > "/etc/apt/sources.list.d/src-$(basename "$f")"
    done
    if [ -f /etc/apt/sources.list ]; then
      grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > /etc/apt/sources.list.d/src-list.list || true
    fi
    apt-get update -qq
  fi
  local download
  download=$(mktemp -d "$(dirname "$folder")/.download.XXXXXX")
  if ! (cd "$download" && apt-get source -qq --download-only "$package" >/dev/null &&
    dpkg-source -x "$package"_*.dsc "$folder" >/dev/null); then
    rm -rf "$download" "$folder"
    return 1
  fi
  rm -rf "$download"
}
