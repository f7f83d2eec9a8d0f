#!/bin/sh
# Builds the Debian package in a build directory, checks its contents (the copyright file, a
# changelog of the package's version, the compressed man page, the examples) and the installed
# binary's hardening, and tries it the way a sysop would: installs it (dpkg -i when run as
# root, else unpacked into a scratch root), runs `kalder --version` from the installed path,
# runs the installed demo tree through the installed binary, checks that fms1.app was
# delivered, lints the installed man page, and removes the package again.
# CI runs lintian and systemd-analyze on the package afterwards (.ci/run).
#
#   scripts/package-check.sh [BUILD_DIR]      (default: build)
#
# KALDER_PACKAGE_UNPACK=1 unpacks into a scratch root even when run as root. The package of a
# cross build (scripts/cross-test.sh --package) is for the target's architecture: it is
# unpacked, and the installed binary runs under the build's BUILD_DIR/target-emulator.
set -eu

cd "$(dirname "$0")/.."
source_dir=$(pwd)
build=${1:-build}
case $build in /*) ;; *) build=$source_dir/$build ;; esac

fail() {
  echo "package-check: FAIL: $*" >&2
  exit 1
}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target kalder
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

echo "=== cpack -G DEB in $build"
(cd "$build" && cpack -G DEB)
release=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_RELEASE "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$release" ] || fail "no Debian revision in $build/CPackConfig.cmake"
arch=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$arch" ] || arch=$(dpkg --print-architecture)
deb=$build/kalder_${version}-${release}_${arch}.deb
[ -f "$deb" ] || fail "$deb was not built"

echo "=== $deb"
dpkg-deb --info "$deb"
contents=$(dpkg-deb --contents "$deb")
doc=./usr/share/doc/kalder
for path in ./usr/bin/kalder ./usr/share/man/man1/kalder.1.gz $doc/copyright $doc/changelog.Debian.gz \
  $doc/README.md \
  $doc/examples/bbs/kalder.cfg $doc/examples/bbs/KALDER.ARE $doc/examples/binkd/kalder-then-toss \
  $doc/examples/systemd/kalder.service $doc/examples/systemd/kalder.timer \
  $doc/examples/systemd/tic-processor.service $doc/examples/systemd/kalder-failed@.service \
  $doc/examples/logrotate/kalder \
  ./usr/share/lintian/overrides/kalder; do
  echo "$contents" | grep -q " $path\$" || fail "$path is not in the package"
done
# kalder.path ran KALDER at every change of the inbound; the package no longer ships it.
if echo "$contents" | grep -q '/kalder\.path$'; then fail "the package still ships kalder.path"; fi
depends=$(dpkg-deb --field "$deb" Depends)
echo "$depends" | grep -q 'libc6' || fail "Depends lacks libc6: $depends"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kalder-package-XXXXXX")
installed=no
cleanup() {
  if [ "$installed" = yes ]; then
    dpkg -r kalder >/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

if [ "$(id -u)" -eq 0 ] && [ "${KALDER_PACKAGE_UNPACK:-0}" != 1 ] &&
  [ "$arch" = "$(dpkg --print-architecture)" ] &&
  ! dpkg-query -W -f='${Status}' kalder 2>/dev/null | grep -q 'install ok installed'; then
  echo "=== dpkg -i"
  dpkg -i "$deb"
  installed=yes
  root=
else
  echo "=== dpkg-deb -x into $scratch/root (not root, kalder already installed, or for $arch)"
  dpkg-deb -x "$deb" "$scratch/root"
  root=$scratch/root
fi
kalder=$root/usr/bin/kalder
# The installed binary as a sysop starts it; a cross build's under the target's emulator.
run_kalder() {
  if [ -x "$build/target-emulator" ]; then
    "$build/target-emulator" "$kalder" "$@"
  else
    "$kalder" "$@"
  fi
}

echo "=== the changelog and the hardening of the installed binary"
zcat "$root/usr/share/doc/kalder/changelog.Debian.gz" > "$scratch/changelog"
logged=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version) || fail "changelog.Debian.gz does not parse"
packaged=$(dpkg-deb --field "$deb" Version)
[ "$logged" = "$packaged" ] || fail "changelog.Debian.gz is for $logged, the package is $packaged"
echo "changelog: $logged"
elf=$(readelf -hldSW --dyn-syms "$kalder")
echo "$elf" | grep -q 'Type: *DYN' || fail "kalder is not a position-independent executable"
echo "$elf" | grep -q 'GNU_RELRO' || fail "kalder has no read-only relocations (-z relro)"
echo "$elf" | grep -q 'BIND_NOW' || fail "kalder does not bind at start-up (-z now)"
echo "$elf" | grep -q '__stack_chk_fail' || fail "kalder has no stack protector"
echo "$elf" | grep -q '__[a-z]*_chk@' || fail "kalder calls no checked (fortified) functions"
if echo "$elf" | grep -q ' \.comment '; then fail "kalder still has a .comment section"; fi
echo "PIE, relro, now, stack protector, fortified calls, no .comment"

echo "=== $kalder --version"
got=$(run_kalder --version)
[ "$got" = "kalder $version" ] || fail "--version printed '$got', not 'kalder $version'"
echo "$got"

echo "=== the installed demo tree through the installed binary"
cp -R "$root/usr/share/doc/kalder/examples/bbs" "$scratch/bbs"
(cd "$scratch/bbs" && run_kalder > "$scratch/screen.txt") || fail "kalder exited with status $?"
delivered=$(find "$scratch/bbs/OUT" -maxdepth 1 -type f -iname fms1.app)
[ -n "$delivered" ] || fail "no fms1.app delivered to OUT"
[ -s "$delivered" ] || fail "the delivered fms1.app is empty"
mask() {
  LC_ALL=C sed -E 's/^([^ ].{22})[0-9]{2}-[0-9]{2}-[0-9]{2}/\1MM-DD-YY/' "$1"
}
mask "$delivered" > "$scratch/got"
mask "$source_dir/tests/data/demo/fms1.app.expected" > "$scratch/want"
cmp -s "$scratch/got" "$scratch/want" || fail "the delivered fms1.app differs from the expected one"
tr -d '\r' < "$delivered"

echo "=== the installed man page"
man_page=$scratch/kalder.1
zcat "$root/usr/share/man/man1/kalder.1.gz" > "$man_page"
warnings=$(groff -man -ww -z "$man_page" 2>&1) || fail "groff failed: $warnings"
[ -z "$warnings" ] || fail "groff: $warnings"
if command -v mandoc >/dev/null 2>&1; then
  warnings=$(mandoc -T lint "$man_page" 2>&1) || fail "mandoc: $warnings"
  [ -z "$warnings" ] || fail "mandoc: $warnings"
fi

if [ "$installed" = yes ]; then
  echo "=== dpkg -r kalder"
  dpkg -r kalder
  installed=no
  [ ! -e /usr/bin/kalder ] || fail "/usr/bin/kalder is still there after dpkg -r"
fi
echo "package-check: OK ($deb)"
