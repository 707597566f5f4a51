#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each on its corpus for a while.
#   scripts/fuzz.sh [SECONDS_VIEWER] [SECONDS_SOURCE] [SECONDS_SJT] [SECONDS_DECODER] [JOBS]
#   scripts/fuzz.sh merge [TARGET...]   folds fuzz/findings/ into the corpora (of all targets, or
#                             of those named), keeping the fewest inputs that still reach every
#                             feature (libFuzzer's -set_cover_merge=1), so the corpora stay small
# New inputs go to a scratch folder (fuzz/findings/, ignored by git); crashes, leaks, timeouts (the
# limits are in scripts/fuzz_common.sh) and out-of-memory inputs are written there as crash-*,
# timeout-*, oom-* and make this script fail. Keep such an input in fuzz/regressions/TARGET/ once its
# bug is fixed: the tests replay those, and the corpora, on every run. For a campaign counted in
# executions, see scripts/fuzz_campaign.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/fuzz_common.sh
mode=run
if [ "${1:-}" = merge ]; then mode=merge; shift; fi
merged_targets=("${fuzz_targets[@]}")
if [ "$mode" = merge ] && [ $# -gt 0 ]; then merged_targets=("$@"); set --; fi
declare -A seconds=([viewer]=${1:-30} [source]=${2:-20} [sjt]=${3:-20} [decoder]=${4:-10})
jobs=${5:-1}

build_fuzz_targets
findings=fuzz/findings
mkdir -p "$findings/artifacts"
for target in "${fuzz_targets[@]}"; do mkdir -p "$findings/$target" "fuzz/corpus/$target" "fuzz/regressions/$target"; done
seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
write_fuzz_seeds "$seeds"

if [ "$mode" = merge ]; then
  for target in "${merged_targets[@]}"; do
    merged=$(mktemp -d)
    fuzz_options "$target"
    "$fuzz_build/fuzz/fuzz_$target" -set_cover_merge=1 -rss_limit_mb=2048 "${target_options[@]}" -timeout=10 \
      "$merged" "fuzz/corpus/$target" "$seeds/$target" "$findings/$target" 2>&1 | grep -E '^MERGE-OUTER: [0-9]+ new files' || true
    rm -rf "fuzz/corpus/$target"
    mv "$merged" "fuzz/corpus/$target"
    chmod 755 "fuzz/corpus/$target"
    echo "fuzz/corpus/$target: $(ls "fuzz/corpus/$target" | wc -l) inputs, $(du -sh "fuzz/corpus/$target" | cut -f1)"
  done
  exit 0
fi

for target in "${fuzz_targets[@]}"; do
  fuzz_options "$target"
  parallel=()
  [ "$jobs" -gt 1 ] && parallel=(-fork="$jobs")
  "$fuzz_build/fuzz/fuzz_$target" "${fuzz_common_options[@]}" "${target_options[@]}" "${parallel[@]}" \
    -max_total_time="${seconds[$target]}" -artifact_prefix="$findings/artifacts/" \
    "$findings/$target" "fuzz/corpus/$target" "$seeds/$target" "fuzz/regressions/$target"
done
