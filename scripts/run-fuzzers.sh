#!/usr/bin/env bash
# Runs every fuzz_* program in DIR for SECONDS each, in parallel.
set -euo pipefail
dir=$1; seconds=$2
shopt -s nullglob
pids=(); names=()
for f in "$dir"/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus=$(mktemp -d)
  "$f" -max_total_time="$seconds" -print_final_stats=0 "$corpus" >"$dir/$name.log" 2>&1 &
  pids+=($!); names+=("$name")
done
failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then echo "fuzz ${names[$i]}: ok"
  else echo "fuzz ${names[$i]}: FAILED"; tail -n 40 "$dir/${names[$i]}.log"; failed=1; fi
done
exit $failed
