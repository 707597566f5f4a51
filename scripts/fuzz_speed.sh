#!/usr/bin/env bash
# Executions per second of each fuzz target (or of those named), from its committed corpus, one job
# each, for SECONDS (default 60); what the runs find goes to a scratch folder and is thrown away.
#   scripts/fuzz_speed.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/fuzz_common.sh
seconds=${1:-60}
shift || true
[ $# -gt 0 ] && fuzz_targets=("$@")
build_fuzz_targets
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in "${fuzz_targets[@]}"; do
  mkdir -p "$scratch/$target"
  fuzz_options "$target"
  "$fuzz_build/fuzz/fuzz_$target" "${fuzz_common_options[@]}" "${target_options[@]}" -max_total_time="$seconds" \
    -artifact_prefix="$scratch/" "$scratch/$target" "fuzz/corpus/$target" 2>&1 |
    awk -v t="$target" -v s="$seconds" '/stat::number_of_executed_units/ {n=$2} /stat::average_exec_per_sec/ {r=$2}
                                       END {printf "fuzz_%s: %d executions in %d s, %d/s\n", t, n, s, r}'
done
