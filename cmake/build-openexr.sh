#!/usr/bin/env bash
# Fetches Debian's source packages of Imath and OpenEXR once and cross-builds them as static
# libraries with the project's toolchain, into DEST/install. A second run with the same versions,
# toolchain and script does nothing.
#
# The sources come with apt-get source from a deb-src entry for the mirror that this machine's
# apt sources name, in a private apt folder under DEST: nothing of the system's apt changes, no
# root is needed, and apt checks the release's signature and every file's hash; the tarballs are
# checked once more against the checksums of their .dsc before they are unpacked.
#
# usage: cmake/build-openexr.sh DEST TOOLCHAIN_FILE JOBS
set -euo pipefail

[ $# -eq 3 ] || { echo "usage: cmake/build-openexr.sh DEST TOOLCHAIN_FILE JOBS" >&2; exit 2; }
dest=$1
toolchain=$2
jobs=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
suite=bookworm
# Upstream versions: a Debian revision of the same release is taken as it comes.
imath_version=3.1.6
openexr_version=3.1.5

install="$dest/install"
stamp="$install/.built"
want="imath $imath_version openexr $openexr_version $(sha256sum "$toolchain" "${BASH_SOURCE[0]}" |
  cut -d' ' -f1 | tr '\n' ' ')"
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && exit 0

say() { echo "build-openexr: $*" >&2; }

downloads="$dest/downloads"
apt_dir="$dest/apt"
apt_options=(-q -o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
  -o "Dir::Etc::Preferences=/dev/null" -o "Dir::Etc::PreferencesParts=$apt_dir/preferences"
  # Whatever the machine's apt.conf says: signed releases, verified files.
  -o "Acquire::AllowInsecureRepositories=false" -o "Acquire::AllowDowngradeToInsecureRepositories=false"
  -o "APT::Get::AllowUnauthenticated=false")

# The .dsc of source package $1 in the downloads, if there is one.
dsc_of() {
  local f
  for f in "$downloads/$1"_*.dsc; do [ -f "$f" ] && echo "$f" && return 0; done
  return 1
}

# Checks every file that the .dsc lists against its SHA-256 and the upstream version.
check_dsc() {
  local dsc=$1 version=$2 sum size name n=0
  grep -q "^Version: $version-" "$dsc" ||
    { say "$dsc is not version $version-*"; return 1; }
  while read -r sum size name; do
    [ -n "$name" ] || continue
    echo "$sum  $downloads/$name" | sha256sum --check --quiet --status - ||
      { say "$downloads/$name does not match the SHA-256 in $(basename "$dsc")"; return 1; }
    n=$((n + 1))
  done < <(sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$dsc")
  [ "$n" -gt 0 ] || { say "$dsc lists no SHA-256 checksums"; return 1; }
}

fetch() {
  local mirror keyring=""
  mirror=$("$here/../tools/debian-mirror" "$suite") ||
    { say "the apt sources name no '$suite' mirror to fetch the sources from"; return 1; }
  [ -f /usr/share/keyrings/debian-archive-keyring.gpg ] &&
    keyring="Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
  rm -rf "$apt_dir" "$downloads"
  mkdir -p "$apt_dir/sources" "$apt_dir/preferences" "$apt_dir/lists/partial" \
    "$apt_dir/cache/archives/partial" "$downloads"
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n%s\n' "$mirror" "$suite" \
    "$keyring" >"$apt_dir/sources/orvanti-openexr.sources"
  say "fetching the imath and openexr source packages from $mirror ($suite)"
  apt-get "${apt_options[@]}" update >"$dest/apt.log" 2>&1 ||
    { cat "$dest/apt.log" >&2; return 1; }
  (cd "$downloads" && apt-get "${apt_options[@]}" source --download-only imath openexr) \
    >>"$dest/apt.log" 2>&1 || { cat "$dest/apt.log" >&2; return 1; }
}

mkdir -p "$dest"
if ! { dsc_of imath >/dev/null && dsc_of openexr >/dev/null &&
  check_dsc "$(dsc_of imath)" "$imath_version" 2>/dev/null &&
  check_dsc "$(dsc_of openexr)" "$openexr_version" 2>/dev/null; }; then
  fetch
  check_dsc "$(dsc_of imath)" "$imath_version"
  check_dsc "$(dsc_of openexr)" "$openexr_version"
fi

# Unpacks package $1's upstream tarball into src/, with Debian's patches when it has any.
unpack() {
  local package=$1 version=$2 tarball folder
  tarball=$(ls "$downloads/${package}_$version".orig.tar.* | grep -v '\.asc$' | head -n 1)
  folder=$(tar -tf "$tarball" | head -n 1 | cut -d/ -f1)
  rm -rf "${dest:?}/src/$folder"
  tar -xf "$tarball" -C "$dest/src"
  local debian
  debian=$(ls "$downloads/${package}_$version"-*.debian.tar.* | head -n 1)
  mkdir -p "$dest/src/$folder/debian-files"
  tar -xf "$debian" -C "$dest/src/$folder/debian-files"
  local series="$dest/src/$folder/debian-files/debian/patches/series" patch
  if [ -f "$series" ]; then
    while read -r patch _; do
      case "$patch" in "" | "#"*) continue ;; esac
      (cd "$dest/src/$folder" && git apply -p1 "debian-files/debian/patches/$patch") >&2
    done <"$series"
  fi
  echo "$dest/src/$folder"
}

mkdir -p "$dest/src"
rm -rf "$install" "$dest/build-imath" "$dest/build-openexr"
imath_src=$(unpack imath "$imath_version")
openexr_src=$(unpack openexr "$openexr_version")
say "building Imath $imath_version and OpenEXR $openexr_version (log in $dest/build.log)"
common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$install" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF)
{
  cmake -S "$imath_src" -B "$dest/build-imath" "${common[@]}" -DPYTHON=OFF &&
    cmake --build "$dest/build-imath" -j "$jobs" &&
    cmake --install "$dest/build-imath" &&
    # Imath by its folder, never fetched from the network.
    cmake -S "$openexr_src" -B "$dest/build-openexr" "${common[@]}" \
      -DImath_DIR="$install/lib/cmake/Imath" -DOPENEXR_BUILD_TOOLS=OFF \
      -DOPENEXR_INSTALL_TOOLS=OFF -DOPENEXR_INSTALL_EXAMPLES=OFF &&
    cmake --build "$dest/build-openexr" -j "$jobs" &&
    cmake --install "$dest/build-openexr"
} >"$dest/build.log" 2>&1 || { tail -n 40 "$dest/build.log" >&2; say "the build failed"; exit 1; }
echo "$want" >"$stamp"
