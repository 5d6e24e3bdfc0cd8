#!/usr/bin/env bash
# Screenshots of both editions' windows under Xvfb, into docs/.
# Needs: apt-get install -y xvfb imagemagick fonts-wine; the programs built in
# the given build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build}/bin
for program in atualizarOrvade atualizarOrvadeEstado; do
  out=docs/$program.png
  # The root window is black around the updater's window; -trim keeps the window.
  xvfb-run -a -s "-screen 0 800x600x24" sh -c "'$bin/$program' & pid=\$!; sleep 3; import -window root '$out'; kill \$pid" \
    >/dev/null 2>&1
  convert "$out" -trim +repage "$out"
  echo "$out: $(identify -format '%wx%h' "$out")"
done
