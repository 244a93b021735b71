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
cd "$here"
if [ "$#" -eq 0 ]; then set -- "$here"/*.test.mjs; fi
exec node --test --test-concurrency=1 "$@"
