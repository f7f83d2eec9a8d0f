#!/usr/bin/env bash
# Builds kalder.exe for Windows x86-64 with Debian's mingw-w64 and tests it under wine:
# GoogleTest built for the target from Debian's sources in /usr/src/googletest, then KALDER with
# cmake/toolchain-win64.cmake, every test CTest knows run under wine (the unit tests, the
# whole-run tests and the file system contract over the Win32 file system), the demo tree, whose
# fms1.app, screen and log must be those of the Linux build, and the shipped kalder-then-toss.cmd
# under wine's cmd. --package also makes the zip (cpack -G ZIP) and checks its contents.
#
#   scripts/windows-test.sh [--package] [SRC_DIR]
#
# The build goes to SRC_DIR/build-win64 (BUILD overrides it). KALDER_NATIVE names the Linux
# binary for the demo comparison (default: SRC_DIR/build/kalder). Needs
# g++-mingw-w64-x86-64-posix, wine, wine64 and googletest (the packages are named on failure).
set -euo pipefail

package=no
if [ "${1:-}" = --package ]; then
  package=yes
  shift
fi
src=$(cd "${1:-$(dirname "$0")/..}" && pwd)
build=${BUILD:-$src/build-win64}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
toolchain=$src/cmake/toolchain-win64.cmake
jobs=$(nproc 2>/dev/null || echo 2)
triple=x86_64-w64-mingw32

fail() {
  echo "windows-test: FAIL: $*" >&2
  exit 1
}
step() { printf '\n=== windows-test: %s\n' "$*"; }

command -v "$triple-g++-posix" >/dev/null ||
  fail "$triple-g++-posix not found (apt-get install g++-mingw-w64-x86-64-posix)"
wine=$(command -v wine64 || command -v /usr/lib/wine/wine64 || true)
[ -n "$wine" ] || fail "wine64 not found (apt-get install wine wine64)"
command -v wineserver >/dev/null || [ -x /usr/lib/wine/wineserver ] ||
  fail "wineserver not found (apt-get install wine)"
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
[ -f /usr/src/googletest/CMakeLists.txt ] || fail "/usr/src/googletest not found (apt-get install googletest)"
started=$SECONDS

# One wine prefix for the whole run, made once, with its server kept up: a cold start takes
# seconds, and CTest would otherwise wait on the pipes of a server each test starts.
export WINEPREFIX=${WINEPREFIX:-$build/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
mkdir -p "$WINEPREFIX"
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null || true' EXIT
"$wine" cmd /c exit >/dev/null 2>&1 || true

gtest_build=$build/googletest-build
gtest_prefix=$build/googletest
if [ ! -f "$gtest_prefix/.built" ]; then
  step "GoogleTest from /usr/src/googletest"
  cmake -S /usr/src/googletest -B "$gtest_build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
    -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -DCMAKE_INSTALL_LIBDIR=lib >/dev/null
  cmake --build "$gtest_build" -j "$jobs" >/dev/null
  cmake --install "$gtest_build" >/dev/null
  touch "$gtest_prefix/.built"
fi

step "configure and build in $build"
build_type=RelWithDebInfo
[ "$package" = no ] || build_type=Release
cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE="$build_type" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DKALDER_TESTS=ON \
  -DGTest_DIR="$gtest_prefix/lib/cmake/GTest" >/dev/null
cmake --build "$build" -j "$jobs"
exe=$build/kalder.exe
[ -f "$exe" ] || fail "$exe was not built"
file "$exe"
# Only the system's own DLLs: nothing to put beside kalder.exe.
imports=$("$triple-objdump" -p "$exe" | sed -n 's/^\tDLL Name: //p' | sort -u)
echo "kalder.exe imports: $(echo "$imports" | tr '\n' ' ')"
for dll in $imports; do
  case ${dll,,} in
    kernel32.dll | msvcrt.dll | shell32.dll | user32.dll | advapi32.dll | api-ms-win-*) ;;
    *) fail "kalder.exe needs $dll, which Windows does not ship" ;;
  esac
done

step "ctest under wine"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

step "the demo tree, against the Linux build"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kalder-win64-XXXXXX")
trap 'rm -rf "$scratch"; "$wineserver" -k 2>/dev/null || true' EXIT
# The copies keep the tree's times, so both runs list the same file dates.
cp -Rp "$src/examples/bbs" "$scratch/windows"
(cd "$scratch/windows" && "$wine" "$exe" >"$scratch/windows.screen") ||
  fail "kalder.exe exited with status $?"
delivered() { find "$1/OUT" -maxdepth 1 -type f -iname fms1.app | head -n 1; }
windows_fms1=$(delivered "$scratch/windows")
[ -s "$windows_fms1" ] || fail "the demo delivered no fms1.app"
# The expected fms1.app, its entry dates masked, through the test the Linux build passes; kalder.exe
# started under wine by a wrapper in the place of a binary.
printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$wine" "$exe" >"$scratch/kalder-run"
chmod +x "$scratch/kalder-run"
bash "$src/tests/cli/demo_expected_test.sh" "$scratch/kalder-run" "$src/examples/bbs" \
  "$src/tests/data/demo/fms1.app.expected" || fail "the demo's fms1.app is not the expected one"
native=${KALDER_NATIVE:-$src/build/kalder}
if [ -x "$native" ]; then
  cp -Rp "$src/examples/bbs" "$scratch/linux"
  (cd "$scratch/linux" && "$native" >"$scratch/linux.screen") || fail "$native exited with status $?"
  cmp "$(delivered "$scratch/linux")" "$windows_fms1" || fail "fms1.app differs from the one of $native"
  cmp "$scratch/linux.screen" "$scratch/windows.screen" ||
    fail "the screen differs from the one of $native"
  # The logs agree but for the run's date and time, each run's own.
  stamp='s/^[0-9][0-9]-[0-9][0-9]-[0-9]\{4\}    [0-9:]\{8\}\r$/DATE TIME\r/'
  cmp <(sed "$stamp" "$scratch/linux/kalder.log") <(sed "$stamp" "$scratch/windows/kalder.log") ||
    fail "kalder.log differs from the one of $native"
  echo "the demo's fms1.app ($(wc -c <"$windows_fms1") bytes), screen and log are those of $native"
else
  echo "no Linux binary at $native: the demo is held against its expected fms1.app only"
fi

step "kalder-then-toss.cmd under wine's cmd"
cp -Rp "$src/examples/bbs" "$scratch/hook"
mkdir -p "$scratch/hook/HAND"
cp "$exe" "$scratch/hook/kalder.exe"
cp "$src/examples/windows/kalder-then-toss.cmd" "$scratch/hook/"
# A stand-in TIC processor: it notes that it ran.
printf '@echo tossed> "%%~dp0tossed.txt"\r\n' >"$scratch/hook/toss.cmd"
status=0
(cd "$scratch/hook" && KALDER_DIR='.' KALDER_HANDOFF='HAND' KALDER_TOSS='toss.cmd' \
  "$wine" cmd /c kalder-then-toss.cmd >"$scratch/hook.out" 2>&1) || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/hook.out"; fail "kalder-then-toss.cmd exited with $status"; }
[ -f "$scratch/hook/tossed.txt" ] || { cat "$scratch/hook.out"; fail "the TIC processor did not run"; }
handed=$(find "$scratch/hook/HAND" -maxdepth 1 -type f | wc -l)
[ "$handed" -gt 0 ] || { cat "$scratch/hook.out"; fail "no pair was handed on"; }
[ -s "$(delivered "$scratch/hook")" ] || fail "the hook's run delivered no fms1.app"
echo "kalder-then-toss.cmd: $handed files handed on, the processor ran"

if [ "$package" = yes ]; then
  step "the zip"
  (cd "$build" && cpack -G ZIP >/dev/null)
  zip=$(find "$build" -maxdepth 1 -name 'kalder-*-win64.zip' | head -n 1)
  [ -n "$zip" ] || fail "cpack made no kalder-*-win64.zip"
  listing=$(unzip -Z1 "$zip")
  echo "$listing"
  for want in kalder.exe README.txt kalder.txt LICENSE.txt examples/bbs/kalder.cfg \
    examples/windows/kalder-then-toss.cmd examples/windows/schtasks.txt; do
    grep -q "/$want\$" <<<"$listing" || fail "the zip has no $want"
  done
fi
echo "windows-test: OK in $((SECONDS - started)) s"
