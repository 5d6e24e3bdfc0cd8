#!/usr/bin/env bash
# Installs the Debian packages that building and testing need. Idempotent: apt
# is only asked when a package is missing.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

packages=(
  build-essential cmake pkg-config clang-format
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  zip unzip 7zip libarchive-tools
  qt6-base-dev fonts-wine
  libinih-dev libpq-dev firebird-dev libssl-dev python3
  "$@"
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  # shellcheck source=scripts/apt-install.sh
  source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/apt-install.sh"
  apt_install_quietly "${missing[@]}"
fi
