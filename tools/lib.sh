# Shell helpers shared by the set-up, test and CI scripts (source it).

# install_missing PACKAGE...: apt-get install those not yet installed
# (through sudo when not root).
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "Installing: ${missing[*]}"
  local as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}

# build_jobs: how many compilers and tests run at once: JOBS when it is set
# (a shared machine), else every core. A JOBS that is not a whole number
# above 0 ends the script with one line, before anything is built.
build_jobs() {
  local jobs="${JOBS:-$(nproc)}"
  case "$jobs" in
    '' | *[!0-9]* | 0*) echo "${0##*/}: JOBS must be a whole number above 0, not '$jobs'" >&2; exit 2 ;;
  esac
  echo "$jobs"
}

# start_xvfb FIRST LAST: unless DISPLAY is set, start an Xvfb on the first
# free display number in FIRST..LAST, export DISPLAY, stop it on exit.
start_xvfb() {
  [ -z "${DISPLAY:-}" ] || return 0
  local n display=""
  for n in $(seq "$1" "$2"); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
  done
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY="$display"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}
