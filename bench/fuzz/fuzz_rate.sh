#!/usr/bin/env bash
# Prints the inputs a second libFuzzer reaches for each named fuzz target, each run for a while from
# its committed seed corpus (new inputs go to a scratch folder, never into the corpus).
#   bench/fuzz/fuzz_rate.sh [-t SECONDS] [-b BUILD_DIR] [fuzz_name...]
# Defaults: 30 s, build-fuzz, fuzz_terminal and fuzz_terminal_paint.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=30
build=$root/build-fuzz
while getopts t:b: opt; do
  case $opt in
  t) seconds=$OPTARG ;;
  b) build=$(cd "$OPTARG" && pwd) ;;
  *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
(($# > 0)) || set -- fuzz_terminal fuzz_terminal_paint
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for name in "$@"; do
  fuzzer=$build/fuzz/$name
  [[ -x $fuzzer && -f $fuzzer.corpus ]] || { echo "$name: not built in $build" >&2; exit 1; }
  mkdir -p "$work/$name"
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/$name" "$(cat "$fuzzer.corpus")" >"$work/$name.log" 2>&1 ||
    { tail -20 "$work/$name.log" >&2; exit 1; }
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$name.log")
  printf '%-24s %8s inputs/s  (%s inputs in %s s)\n' "$name" "$rate" "$runs" "$seconds"
done
