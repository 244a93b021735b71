#!/bin/sh
# The end-to-end suites (the files given, else every one): they need a display (started here
# under Xvfb when there is none) and the npm packages (scripts/setup installs them).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DISPLAY:-}" ] && [ -z "${VARNIK_E2E_UNDER_XVFB:-}" ]; then
  VARNIK_E2E_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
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
status=0
node --test --test-concurrency=1 "$@" || status=$?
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
