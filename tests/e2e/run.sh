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
cd "$here"
if [ "$#" -eq 0 ]; then set -- "$here"/*.test.mjs; fi

if [ -n "${DISPLAY:-}" ] && [ "${VARNIK_E2E_OWN_DISPLAY:-}" != 1 ]; then
  exec node --test --test-concurrency=1 "$@"
fi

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
exit "$status"
