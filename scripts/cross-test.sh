#!/usr/bin/env bash
# Builds KALDER for another Debian architecture with Debian's cross compiler and runs its tests
# under qemu-user: GoogleTest built for the target from Debian's sources in /usr/src/googletest,
# then KALDER with cmake/toolchain-ARCH.cmake, every test CTest knows (the unit tests and the
# binary's script tests, each started under the emulator), and the demo tree, whose fms1.app
# and screen must be those of the host's build.
#
#   scripts/cross-test.sh [--package] ARCH [SRC_DIR]
#
# ARCH is arm64, armhf, i386 or s390x. SRC_DIR is the source tree (default: the one holding
# this script); the build goes to SRC_DIR/build-cross-ARCH (BUILD overrides it). --package also
# makes the Debian package of the target and checks it (scripts/package-check.sh, the binary
# run under the emulator). KALDER_NATIVE names the host's binary for the demo comparison
# (default: SRC_DIR/build/kalder); without one the demo is held against its expected fms1.app
# only. Needs g++-TRIPLE, qemu-user-static and googletest (the packages are named on failure).
set -euo pipefail

usage() {
  echo "usage: scripts/cross-test.sh [--package] arm64|armhf|i386|s390x [SRC_DIR]" >&2
  exit 2
}

package=no
if [ "${1:-}" = --package ]; then
  package=yes
  shift
fi
if [ $# -lt 1 ] || [ $# -gt 2 ]; then usage; fi
arch=$1
case $arch in
  arm64) triple=aarch64-linux-gnu qemu=aarch64 ;;
  armhf) triple=arm-linux-gnueabihf qemu=arm ;;
  i386) triple=i686-linux-gnu qemu=i386 ;;
  s390x) triple=s390x-linux-gnu qemu=s390x ;;
  *) usage ;;
esac
src=$(cd "${2:-$(dirname "$0")/..}" && pwd)
build=${BUILD:-$src/build-cross-$arch}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
toolchain=$src/cmake/toolchain-$arch.cmake
jobs=$(nproc 2>/dev/null || echo 2)

fail() {
  echo "cross-test $arch: FAIL: $*" >&2
  exit 1
}
step() { printf '\n=== cross-test %s: %s\n' "$arch" "$*"; }

[ -f "$toolchain" ] || fail "no toolchain file $toolchain"
command -v "$triple-g++" >/dev/null || fail "$triple-g++ not found (apt-get install g++-$triple)"
qemu_program=$(command -v "qemu-$qemu-static" || command -v "qemu-$qemu" || true)
[ -n "$qemu_program" ] || fail "qemu-$qemu-static not found (apt-get install qemu-user-static)"
[ -f /usr/src/googletest/CMakeLists.txt ] || fail "/usr/src/googletest not found (apt-get install googletest)"
started=$SECONDS

# GoogleTest for the target, built once per build directory, with the same large-file and time
# flags as KALDER's objects so that both agree on every type they share.
gtest_build=$build/googletest-build
gtest_prefix=$build/googletest
if [ ! -f "$gtest_prefix/.built" ]; then
  step "GoogleTest from /usr/src/googletest"
  cmake -S /usr/src/googletest -B "$gtest_build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
    -DCMAKE_CXX_FLAGS="-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64" \
    -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -DCMAKE_INSTALL_LIBDIR=lib >/dev/null
  cmake --build "$gtest_build" -j "$jobs" >/dev/null
  cmake --install "$gtest_build" >/dev/null
  touch "$gtest_prefix/.built"
fi

step "configure and build in $build"
# A package is built as the README builds one for the host: a Release build.
build_type=RelWithDebInfo
[ "$package" = no ] || build_type=Release
cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE="$build_type" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DKALDER_TESTS=ON \
  -DGTest_DIR="$gtest_prefix/lib/cmake/GTest" >/dev/null
cmake --build "$build" -j "$jobs"
machine=$(readelf -h "$build/kalder" | sed -n 's/^ *Machine: *//p')
data=$(readelf -h "$build/kalder" | sed -n 's/^ *Data: *//p')
echo "kalder: $machine, $data"

step "ctest under $qemu_program"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

step "the demo tree, against the host's build"
run=$build/kalder-run
[ -x "$run" ] || fail "$run was not generated"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kalder-cross-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# The copies keep the tree's times, so both runs list the same file dates.
cp -Rp "$src/examples/bbs" "$scratch/target"
(cd "$scratch/target" && "$run" >"$scratch/target.screen") || fail "kalder exited with status $?"
delivered() { find "$1/OUT" -maxdepth 1 -type f -iname fms1.app | head -n 1; }
target_fms1=$(delivered "$scratch/target")
[ -s "$target_fms1" ] || fail "the demo delivered no fms1.app"
native=${KALDER_NATIVE:-$src/build/kalder}
if [ -x "$native" ]; then
  cp -Rp "$src/examples/bbs" "$scratch/native"
  (cd "$scratch/native" && "$native" >"$scratch/native.screen") || fail "$native exited with status $?"
  cmp "$(delivered "$scratch/native")" "$target_fms1" || fail "fms1.app differs from the one of $native"
  cmp "$scratch/native.screen" "$scratch/target.screen" || fail "the screen differs from the one of $native"
  echo "the demo's fms1.app ($(wc -c <"$target_fms1") bytes) and screen are those of $native"
else
  echo "no host binary at $native: the demo is held against its expected fms1.app by ctest only"
fi

if [ "$package" = yes ]; then
  step "Debian package"
  KALDER_PACKAGE_UNPACK=1 "$src/scripts/package-check.sh" "$build"
fi
echo "cross-test $arch: OK in $((SECONDS - started)) s"
