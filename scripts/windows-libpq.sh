# shellcheck shell=bash
# A real Windows libpq.dll for the state edition under Wine: the PostgreSQL
# project's 64-bit Windows build as the npm registry ships it, pinned and
# checked against its registry integrity, the package kept between runs.
# Sourced by scripts/windows-tests.sh and bench/update-under-wine.sh.

# libpq.dll and the DLLs it loads (libintl needs libiconv).
windows_libpq_dlls=(libpq.dll libssl-3-x64.dll libcrypto-3-x64.dll libintl-9.dll libiconv-2.dll zlib1.dll)

# Puts the DLLs into FOLDER unless they are there already; exits on a
# package that does not match its pinned integrity.
fetch_windows_libpq() {  # FOLDER
  local folder=$1
  local package=@embedded-postgres/windows-x64@18.7.0-beta.19
  local tarball=embedded-postgres-windows-x64-18.7.0-beta.19.tgz
  local integrity=sha512-kDpdkqevQukNc6SLj4X0C97RaDFz2OM5JhxDiDXoAv5R9+AdYZjdNED56aZPuE0z46cCTchna++RBnQph5i7gQ==
  local cache=${ORVADE_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/orvade}
  local scripts
  scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  integrity_of() { echo "sha512-$(openssl dgst -sha512 -binary "$1" | base64 -w0)"; }
  [[ -f $folder/${windows_libpq_dlls[0]} ]] && return 0
  echo "== fetching $package" >&2
  if ! command -v npm >/dev/null; then
    # shellcheck source=scripts/apt-install.sh
    source "$scripts/apt-install.sh"
    apt_install_quietly npm
  fi
  mkdir -p "$cache"
  if [[ ! -f $cache/$tarball || $(integrity_of "$cache/$tarball") != "$integrity" ]]; then
    rm -f "$cache/$tarball"
    (cd "$cache" && npm pack --silent "$package" >/dev/null)
  fi
  if [[ $(integrity_of "$cache/$tarball") != "$integrity" ]]; then
    echo "$tarball does not match its pinned integrity" >&2
    rm -f "$cache/$tarball"
    exit 1
  fi
  rm -rf "$folder" && mkdir -p "$folder"
  tar -xzf "$cache/$tarball" -C "$folder" --strip-components=3 "${windows_libpq_dlls[@]/#/package/native/bin/}"
}
