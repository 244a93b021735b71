#!/bin/sh
# The end-to-end suites (the files given, else every one): they need a display (started here
# when there is none, or always with VARNIK_E2E_OWN_DISPLAY=1) and the npm packages
# (scripts/setup installs them).
#
# A display started here is the suite's own: Xvfb picks a free number itself (-displayfd), so
# suites started side by side (ctest runs two at once) never race for a number, and no suite
# sees another's windows, focus or clipboard.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
export DBUS_SESSION_BUS_ADDRESS=disabled: NO_AT_BRIDGE=1
# The sanitizer build: waive the vptr checks that JavaScriptCore trips in libstdc++ (ubsan.supp).
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}:suppressions=$here/ubsan.supp"
# The suites given by paths relative to where run.sh was started from, before it moves here.
n=$#
while [ "$n" -gt 0 ]; do
  case $1 in /*) set -- "$@" "$1" ;; *) set -- "$@" "$PWD/$1" ;; esac
  shift
  n=$((n - 1))
done
cd "$here"
if [ "$#" -eq 0 ]; then set -- "$here"/*.test.mjs; fi
# Each app's log is kept under build/e2e-logs/<suite> (the harness copies it there as the app
# stops); a failed run shows the end of each and leaves the folder, a passed one removes it.
if [ "$#" -eq 1 ]; then run_name=$(basename "$1" .test.mjs); else run_name=all; fi
logs=$(cd "$here/../.." && pwd)/build/e2e-logs/$run_name
rm -rf "$logs"
mkdir -p "$logs"
export VARNIK_E2E_LOG_DIR="$logs"

if [ -z "${DISPLAY:-}" ] || [ "${VARNIK_E2E_OWN_DISPLAY:-}" = 1 ]; then
  xdir=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$xdir/display" >"$xdir/log" 2>&1 &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null || :; wait "$xvfb" 2>/dev/null || :; rm -rf "$xdir"' EXIT
  # Xvfb writes its number once it takes connections
  tries=0
  until [ -s "$xdir/display" ]; do
    if ! kill -0 "$xvfb" 2>/dev/null || [ "$tries" -ge 600 ]; then
      cat "$xdir/log" >&2
      echo "run.sh: Xvfb did not start" >&2
      exit 1
    fi
    tries=$((tries + 1))
    sleep 0.1
  done
  DISPLAY=":$(head -n 1 "$xdir/display")"
  export DISPLAY
fi

# node in the background, so that a TERM or INT (ctest's time limit, Ctrl-C) reaches it at once
# and the display still goes with the script
node --test --test-concurrency=1 "$@" &
suite=$!
trap 'kill "$suite" 2>/dev/null || :' TERM INT
status=0
wait "$suite" || status=$?
if kill -0 "$suite" 2>/dev/null; then
  status=0
  wait "$suite" || status=$?
fi

if [ "$status" -ne 0 ]; then
  for log in "$logs"/*.log; do
    [ -e "$log" ] || continue
    echo "==== the app's log $log (its last 60 lines):"
    tail -n 60 "$log"
  done
  echo "==== the apps' logs of this failed run are kept in $logs"
else
  rm -rf "$logs"
fi
exit "$status"
