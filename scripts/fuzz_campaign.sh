#!/usr/bin/env bash
# A fuzzing campaign counted in executions: TARGET (viewer, source, sjt, decoder) run by WORKERS
# processes at once (default 6) until they have run EXECUTIONS inputs in all, counted from each
# worker's final stat::number_of_executed_units.
#   scripts/fuzz_campaign.sh TARGET EXECUTIONS [WORKERS]
# The workers share what they find through fuzz/findings/TARGET, which each reads again every 30 s;
# their logs stay in fuzz/findings/campaign-TARGET/. A finding (crash, sanitizer report, timeout, out of
# memory) stops the campaign with status 1 and its input in fuzz/findings/campaign-TARGET/artifacts/.
# Afterwards `make fuzz-merge` folds the new inputs into the corpora. FUZZ_BUILD=FOLDER builds and
# runs the targets there, so the tree can change while a campaign runs.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/fuzz_common.sh
if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz_campaign.sh TARGET EXECUTIONS [WORKERS]" >&2
  exit 2
fi
target=$1 total=$2 workers=${3:-6}
case " ${fuzz_targets[*]} " in *" $target "*) ;; *) echo "fuzz_campaign.sh: no target '$target'" >&2; exit 2 ;; esac

build_fuzz_targets
root=$(pwd)
findings=$root/fuzz/findings
logs=$findings/campaign-$target
rm -rf "$logs"
mkdir -p "$logs/artifacts" "$findings/$target" "fuzz/regressions/$target"
seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
write_fuzz_seeds "$seeds"

# What the workers of every round so far have run: each log's final count, or its last progress line
# when the worker stopped on a finding before it could print one.
executions() {
  local log sum=0 n
  for log in "$logs"/round-*/fuzz-*.log; do
    [ -f "$log" ] || continue
    n=$(awk '/stat::number_of_executed_units/ {s=$2} /^#[0-9]+/ {p=substr($1, 2)} END {print (s != "" ? s : (p != "" ? p : 0))}' "$log")
    sum=$((sum + n))
  done
  echo "$sum"
}

fuzz_options "$target"
start=$(date +%s)
round=0
counted=0
while [ "$counted" -lt "$total" ]; do
  round=$((round + 1))
  per_worker=$(( (total - counted + workers - 1) / workers ))
  mkdir -p "$logs/round-$round"
  (cd "$logs/round-$round" &&
    "$root/$fuzz_build/fuzz/fuzz_$target" "${fuzz_common_options[@]}" "${target_options[@]}" \
      -jobs="$workers" -workers="$workers" -reload=30 -runs="$per_worker" \
      -artifact_prefix="$logs/artifacts/" "$findings/$target" "$root/fuzz/corpus/$target" \
      "$seeds/$target" "$root/fuzz/regressions/$target" >/dev/null 2>&1) || true
  counted=$(executions)
  found=$(find "$logs/artifacts" -type f | sort)
  if [ -n "$found" ]; then
    echo "fuzz_$target: a finding after $counted executions:" >&2
    echo "$found" >&2
    exit 1
  fi
  [ "$round" -ge 20 ] && { echo "fuzz_$target: $counted executions after $round rounds: the workers stop early" >&2; exit 1; }
done
seconds=$(( $(date +%s) - start ))
echo "fuzz_$target: $counted executions by $workers workers in $seconds s ($(( counted / (seconds > 0 ? seconds : 1) / workers ))/s a worker), no finding"
