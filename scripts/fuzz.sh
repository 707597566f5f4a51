#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs them on their corpora.
#   scripts/fuzz.sh [SECONDS_VIEWER] [SECONDS_SOURCE] [SECONDS_SJT] [JOBS]
#   scripts/fuzz.sh merge     folds fuzz/findings/ into the corpora, keeping the fewest inputs that
#                             still reach every feature (libFuzzer's -set_cover_merge=1), so the
#                             corpora stay small
# New inputs go to a scratch folder (fuzz/findings/, ignored by git); crashes, leaks, timeouts (a run
# over one second for the viewer and source targets, five for the sjt target, whose html command may
# export a subject of 512 pages as a web site: a couple of seconds under the sanitizers) and
# out-of-memory inputs are written there as crash-*, timeout-*, oom-* and make this script fail. Keep
# such an input in fuzz/regressions/TARGET/ once its bug is fixed: the tests replay those, and the
# corpora, on every run.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=run
if [ "${1:-}" = merge ]; then mode=merge; shift; fi
viewer_seconds=${1:-40}
source_seconds=${2:-20}
sjt_seconds=${3:-20}
jobs=${4:-1}
build=build-fuzz

CXX=${FUZZ_CXX:-clang++} cmake -S . -B "$build" -DQUORIN_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_viewer fuzz_source fuzz_sjt make_seeds >/dev/null

findings=fuzz/findings
targets=(viewer source sjt)
mkdir -p "$findings/artifacts"
for target in "${targets[@]}"; do mkdir -p "$findings/$target" "fuzz/corpus/$target" "fuzz/regressions/$target"; done
seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
demo=()
[ -f build/demo/AUTO.SJT ] && demo=(build/demo/AUTO.SJT)
mkdir -p "$seeds/viewer" "$seeds/source" "$seeds/sjt"
"$build/fuzz/make_seeds" "$seeds/viewer" "${demo[@]}"
# Source and sjt seeds, by their first byte: even source text, odd a subject file.
for source in examples/*.sjs; do
  for target in source sjt; do { printf '\000'; cat "$source"; } > "$seeds/$target/$(basename "$source").seed"; done
done
for file in "${demo[@]}"; do
  for target in source sjt; do { printf '\001'; cat "$file"; } > "$seeds/$target/$(basename "$file").file"; done
done

if [ "$mode" = merge ]; then
  for target in "${targets[@]}"; do
    merged=$(mktemp -d)
    "$build/fuzz/fuzz_$target" -set_cover_merge=1 -rss_limit_mb=2048 -timeout=10 "$merged" "fuzz/corpus/$target" \
      "$seeds/$target" "$findings/$target" 2>&1 | grep -E '^MERGE-OUTER: [0-9]+ new files' || true
    rm -rf "fuzz/corpus/$target"
    mv "$merged" "fuzz/corpus/$target"
    chmod 755 "fuzz/corpus/$target"
    echo "fuzz/corpus/$target: $(ls "fuzz/corpus/$target" | wc -l) inputs, $(du -sh "fuzz/corpus/$target" | cut -f1)"
  done
  exit 0
fi

common=(-rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/artifacts/")
run() {  # target seconds timeout corpus...
  local target=$1 seconds=$2 timeout=$3
  shift 3
  if [ "$jobs" -gt 1 ]; then
    "$build/fuzz/$target" "${common[@]}" -timeout="$timeout" -max_total_time="$seconds" -fork="$jobs" "$@"
  else
    "$build/fuzz/$target" "${common[@]}" -timeout="$timeout" -max_total_time="$seconds" "$@"
  fi
}

run fuzz_viewer "$viewer_seconds" 1 -dict=fuzz/viewer.dict "$findings/viewer" fuzz/corpus/viewer "$seeds/viewer" fuzz/regressions/viewer
run fuzz_source "$source_seconds" 1 "$findings/source" fuzz/corpus/source "$seeds/source" fuzz/regressions/source
run fuzz_sjt "$sjt_seconds" 5 "$findings/sjt" fuzz/corpus/sjt "$seeds/sjt" fuzz/regressions/sjt
