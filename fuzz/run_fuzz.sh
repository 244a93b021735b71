#!/bin/sh
# A short bounded run of every fuzz target: each starts from its seed corpus in fuzz/corpus
# (new inputs go to a temporary folder, so the seeds in the tree stay as they are) and runs for
# FUZZ_SECONDS (20 by default). A crash input is kept under <build>/artifacts/.
# The targets run side by side, as many at once as there are cores (FUZZ_JOBS to choose), so
# that each still has a core of its own for its whole time.
#   fuzz/run_fuzz.sh [build folder of the fuzz preset, default build/fuzz]
set -eu
build=${1:-build/fuzz}
seconds=${FUZZ_SECONDS:-20}
jobs=${FUZZ_JOBS:-$(nproc)}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"
targets="multipart query records ws_message"

run_one() {
  target=$1
  mkdir "$work/$target"
  if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
      -rss_limit_mb=2048 -artifact_prefix="$build/artifacts/$target-" \
      "$work/$target" "$here/corpus/$target" >"$work/$target.log" 2>&1; then
    echo 0 >"$work/$target.rc"
  else
    echo 1 >"$work/$target.rc"
  fi
}

# at most $jobs at once: start a batch, wait for it, start the next
running=0
for target in $targets; do
  run_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait
    running=0
  fi
done
wait

failed=0
for target in $targets; do
  if [ "$(cat "$work/$target.rc")" != 0 ]; then
    tail -n 60 "$work/$target.log"
    echo "fuzz_$target: FAILED (input kept in $build/artifacts)"
    failed=1
  else
    echo "fuzz_$target: $(grep -o 'Done [0-9]* runs' "$work/$target.log" || echo 'no'), no fault"
  fi
done
exit "$failed"
