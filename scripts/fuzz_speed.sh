#!/usr/bin/env bash
# Executions per second of each fuzz target (or of those named), one job each: first while it loads
# its corpus (every input run once), then while it fuzzes for SECONDS (default 60) after that. The
# corpus is the committed one, with the inputs found since in fuzz/findings/TARGET too when
# FUZZ_SPEED_FINDINGS=1 (the grown corpus a campaign starts from); what the runs find goes to a
# scratch folder and is thrown away. FUZZ_BUILD=FOLDER measures the targets built there.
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
now() { date +%s.%N; }
for target in "${fuzz_targets[@]}"; do
  mkdir -p "$scratch/$target"
  fuzz_options "$target"
  corpora=("fuzz/corpus/$target")
  [ "${FUZZ_SPEED_FINDINGS:-0}" = 1 ] && [ -d "fuzz/findings/$target" ] && corpora+=("fuzz/findings/$target")
  exec {out}< <(exec "$fuzz_build/fuzz/fuzz_$target" "${fuzz_common_options[@]}" "${target_options[@]}" \
                    -artifact_prefix="$scratch/" "$scratch/$target" "${corpora[@]}" 2>&1)
  pid=$!
  start=$(now) loaded= loaded_at= total= stopped=
  # libFuzzer's own counts: "#N INITED" once the corpus has run, the final stat after SIGINT.
  while :; do
    if IFS= read -r -t 1 -u "$out" line; then
      case $line in
        \#*INITED*) loaded=${line%%[[:space:]]*}; loaded=${loaded#\#}; loaded_at=$(now) ;;
        stat::number_of_executed_units:*) total=${line##*[[:space:]]} ;;
      esac
    elif [ $? -le 128 ]; then
      break  # the target has ended
    fi
    if [ -n "$loaded_at" ] && [ -z "$stopped" ] &&
       awk -v a="$loaded_at" -v b="$(now)" -v s="$seconds" 'BEGIN {exit !(b - a >= s)}'; then
      kill -INT "$pid" 2>/dev/null || true
      stopped=$(now)
    fi
  done
  exec {out}<&-
  wait "$pid" 2>/dev/null || true
  if [ -z "$total" ] || [ -z "$loaded_at" ]; then echo "fuzz_$target: no final count (did it stop on a finding?)" >&2; exit 1; fi
  awk -v t="$target" -v n0="$loaded" -v n1="$total" -v t0="$start" -v t1="$loaded_at" -v t2="$stopped" 'BEGIN {
    printf "fuzz_%s: loading %d inputs: %.0f/s; fuzzing: %d executions in %.0f s, %.0f/s\n",
           t, n0, n0 / (t1 - t0), n1 - n0, t2 - t1, (n1 - n0) / (t2 - t1) }'
done
