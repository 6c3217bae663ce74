# Sourced by the scripts that cross-build from the distribution's source
# packages (scripts/windows-deps.sh, scripts/windows-gs.sh): where their
# output is kept, which source package an installed binary package comes
# from, and the unpacking of that source.

# The absolute path of the folder the output goes into, made if need be:
# the one given, else /var/cache/vnpdf-windows/NAME where that can be
# written, else build-windows-NAME/ in the work tree TREE.
#   cache_folder GIVEN NAME TREE
cache_folder() {
  local folder=$1
  if [ -z "$folder" ]; then
    if mkdir -p /var/cache/vnpdf-windows 2>/dev/null && [ -w /var/cache/vnpdf-windows ]; then
      folder=/var/cache/vnpdf-windows/$2
    else
      folder=$3/build-windows-$2
    fi
  fi
  mkdir -p "$folder" && (cd "$folder" && pwd)
}

# The source package and version behind an installed i386 binary package.
source_of() {
  dpkg-query -W -f='${source:Package} ${source:Version}' "$1" 2>/dev/null
}

# Sets source and version to those of the installed binary package; says so
# as WHO and fails when it is not installed.
#   installed_source BINARY WHO
installed_source() {
  read -r source version <<<"$(source_of "$1")"
  if [ -z "${version:-}" ]; then
    echo "$2: $1 is not installed (scripts/install-deps.sh brings it)" >&2
    return 1
  fi
}

# The versions of a source package the archive lists, newest first, but one.
source_versions() {
  apt-cache showsrc "$1" 2>/dev/null | sed -n "s/^Version: //p" | sort -u | grep -vxF "$2" |
    sort -r -V || true
}

# Unpacks the source package into the current folder, emptied first, with
# apt-get's words in LOG: the installed version, Debian's patches applied
# as apt-get source unpacks it; when the archive no longer serves that
# source, the newest other version it has of the same package (said as
# WHO); else the upstream tarball alone, when the archive here lacks the
# package's Debian files but has that. Sets fetched to what was unpacked;
# fails with 1 when there is nothing to unpack, with 2 when unpacking fails.
#   unpack_source SOURCE VERSION LOG WHO
unpack_source() {
  local candidate orig
  fetched=
  for candidate in "$2" $(source_versions "$1" "$2"); do
    rm -rf ./*
    if apt-get source -q "$1=$candidate" >>"$3" 2>&1; then
      fetched=$candidate
      break
    fi
  done
  if [ -z "$fetched" ]; then
    apt-get source -q --download-only "$1=$2" >>"$3" 2>&1 || true
    orig=$(ls ./*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n 1)
    [ -n "$orig" ] || return 1
    tar xf "$orig" || return 2
    fetched="$2 (upstream tarball only, without Debian's patches)"
  fi
  [ "$fetched" = "$2" ] || echo "$4: $1 $2 has no source here; built $fetched" | tee -a "$3" >&2
}
