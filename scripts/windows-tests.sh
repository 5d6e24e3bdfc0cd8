#!/usr/bin/env bash
# The Windows build under Wine: installs the MinGW-w64 cross compilers and Wine
# when missing, cross-builds GoogleTest, the engine, orvade-zip.exe, the
# Qt-free parts of the updater and their tests, then runs the tests with CTest
# under Wine in a private, throw-away Wine prefix. Exits non-zero when a build
# step or a test fails.
#
# Environment: ORVADE_WIN_BUILD_DIR (default build-win), ORVADE_WIN_JOBS
# (default 2), ORVADE_WIN_TEST_TIMEOUT (seconds per test, default 600).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${ORVADE_WIN_BUILD_DIR:-build-win}
jobs=${ORVADE_WIN_JOBS:-2}
test_timeout=${ORVADE_WIN_TEST_TIMEOUT:-600}
start=$(date +%s)
stamp() { echo "== windows: $* ($(($(date +%s) - start)) s)"; }
# shellcheck source=scripts/log-filters.sh
source "$root/scripts/log-filters.sh"

stamp "installing packages"
export DEBIAN_FRONTEND=noninteractive
packages=(cmake g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine wine64 libz-mingw-w64-dev googletest zip xvfb fonts-wine openssl file)
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  # shellcheck source=scripts/apt-install.sh
  source "$root/scripts/apt-install.sh"
  apt_install_quietly "${missing[@]}"
fi
for program in wine wineserver x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix Xvfb; do
  command -v "$program" >/dev/null || { echo "windows-tests.sh: $program not found after installing" >&2; exit 1; }
done

# A real Windows libpq.dll for the state edition's runs under Wine.
# shellcheck source=scripts/windows-libpq.sh
source "$root/scripts/windows-libpq.sh"
libpq_dir=$root/$build/libpq-win64
fetch_windows_libpq "$libpq_dir"
export ORVADE_WIN_LIBPQ_DIR=$libpq_dir

toolchain=$root/cmake/mingw-w64-x86_64.cmake
gtest_prefix=$root/$build/googletest/install
gtest_config=$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake
if [[ ! -f $gtest_config ]]; then
  stamp "cross-building GoogleTest"
  nice cmake -S /usr/src/googletest -B "$build/googletest/build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$gtest_prefix" >/dev/null
  quiet_build "$build/googletest/build/build.log" nice cmake --build "$build/googletest/build" -j"$jobs"
  cmake --install "$build/googletest/build" >/dev/null
fi

# Test programs of tests/<folder>/ that are written against POSIX and so do
# not build on Windows. test_tools runs orvade-zip through the POSIX shell
# (env, TMPDIR, redirections to files, exit status by wait) in folders made by
# mkdtemp; tests/windows/ runs orvade-zip.exe under Wine instead.
posix_only_tests=(test_tools)

stamp "cross-building the engine, orvade-zip.exe and the tests"
nice cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DORVADE_WITH_QT=OFF -DORVADE_WITH_BENCH=OFF -DORVADE_WITH_TESTS=ON \
  -DGTest_DIR="$(dirname "$gtest_config")" >/dev/null
# Every test CTest knows (one program each in the cross build) but the POSIX-only ones.
mapfile -t all_tests < <(cd "$build" && ctest -N | sed -n 's/^ *Test *#[0-9]*: *//p')
known_targets=" $(cmake --build "$build" --target help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p' | tr '\n' ' ') "
targets=(orvade-zip)
# The updater programs and the driver of their windows, which
# tests/windows/updater-runs.sh runs.
for program in atualizar-orvade atualizarOrvade atualizarOrvadeEstado atualizar-orvade-assinado \
  test_windows_updater_window; do
  [[ $known_targets == *" $program "* ]] && targets+=("$program")
done
for test in "${all_tests[@]}"; do
  [[ " ${posix_only_tests[*]} " == *" $test "* ]] && continue
  # A test named after its program builds that program; the others run
  # programs that the targets above already build.
  [[ $known_targets == *" $test "* ]] && targets+=("$test")
done
echo "Building: ${targets[*]}"
quiet_build "$build/build.log" nice cmake --build "$build" -j"$jobs" --target "${targets[@]}"
excluded_regex="^($(IFS='|'; echo "${posix_only_tests[*]}"))\$"

# The programs for 32-bit Windows too, with warnings as errors. They are
# compiled only: this machine's kernel runs no 32-bit programs, and the 32-bit
# Wine (wine32) would also stop the 64-bit wine command from working.
stamp "cross-building the programs for 32-bit Windows"
nice cmake -S . -B "$build-i686" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-Werror -DCMAKE_C_FLAGS=-Werror \
  -DORVADE_WITH_QT=OFF -DORVADE_WITH_BENCH=OFF -DORVADE_WITH_TESTS=OFF >/dev/null
quiet_build "$build-i686/build.log" nice cmake --build "$build-i686" -j"$jobs" \
  --target orvade-zip atualizar-orvade atualizarOrvade atualizarOrvadeEstado
for program in orvade-zip atualizar-orvade atualizarOrvade atualizarOrvadeEstado; do
  file "$build-i686/bin/$program.exe" | grep -q 'PE32 executable.*Intel 80386' ||
    { echo "windows-tests.sh: $build-i686/bin/$program.exe is no 32-bit Windows program" >&2; exit 1; }
done

# A private Wine prefix, made afresh for each run: registry values and files
# that the tests create under drive C: never leak into a later run.
export WINEPREFIX
WINEPREFIX=$(mktemp -d /tmp/orvade-wine.XXXXXX)
export WINEDEBUG=-all
# Wine takes its code pages and the encoding of host file names from the
# locale: UTF-8 names on the host, ANSI 1252 / OEM 437 inside (as on Western
# Windows). Under the plain C locale, non-ASCII file names cannot be created.
export LC_ALL=C.UTF-8
unset LANG LANGUAGE
export WINEARCH=win64
# No Mono or Gecko installer prompts: nothing here needs .NET or a browser.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
xvfb_pid=
# shellcheck source=scripts/wine-server-folder.sh
source "$PWD/scripts/wine-server-folder.sh"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  remove_wine_server_folder "$WINEPREFIX"
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Wine makes windows only with an X display, and the desktop process that
# Wine starts first decides it for every later program: the prefix starts on
# a private virtual screen (the first free display number, written by Xvfb
# itself). Only the window tests get it (ORVADE_WIN_DISPLAY); every other
# test runs without a display, so that a box the engine asks with
# MessageBoxA answers Cancel at once instead of waiting for a click.
stamp "starting a virtual screen"
display_file=$WINEPREFIX/display
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" </dev/null >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [[ -s $display_file ]] && break; sleep 0.1; done
[[ -s $display_file ]] || { echo "windows-tests.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$display_file")

stamp "starting Wine in $WINEPREFIX"
# Wine's helper processes inherit the descriptors of whoever starts the
# server; started detached here, they never hold CTest's output pipe open.
wineserver -p </dev/null >/dev/null 2>&1
nice wine wineboot --init </dev/null >/dev/null 2>&1
# Debian keeps Wine's own fonts (MS Sans Serif, Tahoma, ...) in the fonts-wine
# package, where this Wine does not look; a Windows system has them in its
# fonts folder, and so does the prefix now.
for font in /usr/share/wine/fonts/*; do
  ln -sf "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
done

export ORVADE_WIN_DISPLAY=$DISPLAY
unset DISPLAY

stamp "running the tests under Wine"
cd "$build"
nice ctest --output-on-failure --timeout "$test_timeout" -j"$jobs" -E "$excluded_regex" </dev/null | only_failures
stamp "Windows tests passed"
