#!/usr/bin/env bash
# Screenshots of both editions' Win32 windows as they look under Wine, into
# docs/ (atualizarOrvade-wine.png, atualizarOrvadeEstado-wine.png). Runs
# each program in Wine's virtual desktop (which draws the title bar) on a
# private virtual screen, in a throw-away Wine prefix with Wine's own fonts.
# Needs: the cross-built programs in the given folder (default
# build-win/bin, as scripts/windows-tests.sh leaves them); apt-get install
# -y wine wine64 xvfb imagemagick fonts-wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build-win/bin}
export WINEPREFIX WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
unset LANG LANGUAGE
WINEPREFIX=$(mktemp -d /tmp/orvade-wine-shots.XXXXXX)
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
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$WINEPREFIX/display" </dev/null >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [[ -s $WINEPREFIX/display ]] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$WINEPREFIX/display")
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot --init </dev/null >/dev/null 2>&1
for font in /usr/share/wine/fonts/*; do ln -sf "$font" "$WINEPREFIX/drive_c/windows/Fonts/"; done
for program in atualizarOrvade atualizarOrvadeEstado; do
  out=docs/$program-wine.png
  wine explorer /desktop=orvade,640x480 "$bin/$program.exe" </dev/null >/dev/null 2>&1 &
  wine_pid=$!
  # The window is drawn once its title shows up; give it a moment to paint.
  sleep 6
  import -window root "$out"
  wineserver -k >/dev/null 2>&1 || true
  wait "$wine_pid" || true
  wineserver -p </dev/null >/dev/null 2>&1
  # The desktop's plain colour around the window goes.
  convert "$out" -crop 640x480+0+0 +repage -trim +repage "$out"
  echo "$out: $(identify -format '%wx%h' "$out")"
done
