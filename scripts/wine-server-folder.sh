# Sourced by the scripts that run Wine. Wine's server keeps its socket and lock
# in a folder of its own under /tmp, named after the prefix's device and inode
# (server-DEV-INODE, inside a /tmp/wine-XXXXXX or /tmp/.wine-UID folder), and
# leaves it there after `wineserver -k`. remove_wine_server_folder PREFIX
# removes the one that belongs to PREFIX (call it after `wineserver -k`,
# before the prefix itself goes), and its parent when nothing else is in it.
remove_wine_server_folder() {
  local prefix=$1 name folder
  [[ -d $prefix ]] || return 0
  name=$(printf 'server-%x-%x' "$(stat -c %d "$prefix")" "$(stat -c %i "$prefix")")
  for folder in "${TMPDIR:-/tmp}"/wine-*/"$name" "${TMPDIR:-/tmp}/.wine-$(id -u)/$name" \
                /tmp/wine-*/"$name" "/tmp/.wine-$(id -u)/$name"; do
    [[ -d $folder ]] || continue
    rm -rf "$folder"
    rmdir "$(dirname "$folder")" 2>/dev/null || true
  done
}
