#!/usr/bin/env bash
# Main job (interim, until the updater lands): builds the engine's command-line
# program and lists a sample archive with it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target orvade-zip
build/bin/orvade-zip list ../shared/fixtures/zip/generated/hwzip/hwzip-deflate-comment.zip
