# Sourced by the scripts that install Debian packages.
# apt_install_quietly PACKAGE...: apt-get update, then install the packages
# without recommended ones. apt's and dpkg's output goes to a log that is shown
# only when something fails, so that the test log stays readable. Another apt
# run may hold the lock for a while: it is waited for.
apt_install_quietly() {
  local log status=0
  log=$(mktemp)
  {
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 update -qq &&
      DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
        --no-install-recommends "$@"
  } >"$log" 2>&1 || status=$?
  if ((status != 0)); then
    echo "apt-get failed (exit $status) installing: $*" >&2
    cat "$log" >&2
  fi
  rm -f "$log"
  return "$status"
}
