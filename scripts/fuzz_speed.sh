#!/usr/bin/env bash
# Executions per second of each fuzz target, from its committed corpus, one job each, for
# SECONDS (default 60); what the runs find goes to a scratch folder and is thrown away.
#   scripts/fuzz_speed.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz
CXX=${FUZZ_CXX:-clang++} cmake -S . -B "$build" -DQUORIN_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_viewer fuzz_source fuzz_sjt >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in viewer source sjt; do
  mkdir -p "$scratch/$target"
  dict=()
  timeout=1
  [ "$target" = viewer ] && dict=(-dict=fuzz/viewer.dict)
  [ "$target" = sjt ] && timeout=5
  "$build/fuzz/fuzz_$target" -timeout="$timeout" -rss_limit_mb=2048 -print_final_stats=1 -max_total_time="$seconds" \
    -artifact_prefix="$scratch/" "${dict[@]}" "$scratch/$target" "fuzz/corpus/$target" 2>&1 |
    awk -v t="$target" '/stat::number_of_executed_units/ {n=$2} /stat::average_exec_per_sec/ {r=$2}
                        END {printf "fuzz_%s: %d executions in '"$seconds"' s, %d/s\n", t, n, r}'
done
