#!/bin/sh
# A short bounded run of every fuzz target: each starts from its seed corpus in fuzz/corpus
# (new inputs go to a temporary folder, so the seeds in the tree stay as they are) and runs for
# FUZZ_SECONDS (20 by default). A crash input is kept under <build>/artifacts/.
#   fuzz/run_fuzz.sh [build folder of the fuzz preset, default build/fuzz]
set -eu
build=${1:-build/fuzz}
seconds=${FUZZ_SECONDS:-20}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"
for target in multipart query records ws_message; do
  mkdir "$work/$target"
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
      -rss_limit_mb=2048 -artifact_prefix="$build/artifacts/$target-" \
      "$work/$target" "$here/corpus/$target" >"$work/$target.log" 2>&1; then
    tail -n 60 "$work/$target.log"
    echo "fuzz_$target: FAILED (input kept in $build/artifacts)"
    exit 1
  fi
  echo "fuzz_$target: $(grep -o 'Done [0-9]* runs' "$work/$target.log" || echo 'no'), no fault"
done
