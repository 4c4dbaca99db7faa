# Sourced by run-engine and run-tests: installs what the build needs when run
# as root on Debian, or says exactly what to install.
# Usage: ensure_packages PACKAGE...
ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "Installing ${missing[*]} ..." >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >&2 &&
      apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2 && return 0
    echo "apt-get failed; install by hand: apt-get install ${missing[*]}" >&2
    return 1
  fi
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install --no-install-recommends ${missing[*]}" >&2
  return 1
}

# Unpacks Debian's source package NAME into DIR/NAME (once), for a build
# that compiles it for another system. Where the machine's package lists
# have no source entries, root gets Debian's added beside its binary ones;
# anyone else is told what to add.
# Usage: ensure_source_package NAME DIR
ensure_source_package() {
  local name="$1" dir="$2"
  [ -d "$dir/$name" ] && return 0
  ensure_packages dpkg-dev || return 1
  mkdir -p "$dir/download"
  if ! (cd "$dir/download" && apt-get source -qq "$name" >/dev/null 2>&1); then
    local lists=/etc/apt/sources.list.d/debian.sources
    if [ "$(id -u)" -eq 0 ] && [ -f "$lists" ] && ! grep -q "deb-src" "$lists"; then
      echo "Adding Debian's source package lists (deb-src) to fetch $name ..." >&2
      sed -e 's/^Types: deb$/Types: deb-src/' "$lists" >/etc/apt/sources.list.d/vorn-deb-src.sources
      apt-get update -qq >&2
    fi
    if ! (cd "$dir/download" && apt-get source -qq "$name" >/dev/null 2>&1); then
      echo "Cannot fetch Debian's source package $name. Enable source packages: add 'deb-src'" >&2
      echo "to the 'Types:' of /etc/apt/sources.list.d/debian.sources (or a deb-src line to" >&2
      echo "/etc/apt/sources.list), run 'apt-get update', and build again." >&2
      return 1
    fi
  fi
  local unpacked
  unpacked="$(find "$dir/download" -mindepth 1 -maxdepth 1 -type d -name "$name-*" | head -n 1)"
  [ -n "$unpacked" ] || { echo "apt-get source $name unpacked nothing" >&2; return 1; }
  mv "$unpacked" "$dir/$name"
  rm -rf "$dir/download"
}
