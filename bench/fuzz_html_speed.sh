#!/usr/bin/env bash
# How fast the sjt fuzz target runs the inputs of its html group, against the target of an earlier
# commit (main before the site ran the viewer itself, which made html draw tables of screens by
# running the viewer again for every state of every page): each target runs the same inputs, those of
# the committed corpus whose byte 0 picks the html group, once each, three times in turn. Two ways:
# named one by one, as libFuzzer runs given files (the target's own cost: the export and its
# coverage counters), which is judged; and read as a corpus (-runs=0), which adds libFuzzer's
# bookkeeping of every feature an input reaches, a cost that grows with the code an input runs
# through rather than with how fast that code is, shown beside it. Prints the inputs a second of each
# and their ratio; target: at least twice the earlier commit's.
#   bench/fuzz_html_speed.sh BUILD COMMIT
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "$1" && pwd)
commit=$2
. scripts/fuzz_common.sh
build_fuzz_targets
earlier=$(bench/baseline.sh "$build" "$commit" fuzz fuzz_sjt)
inputs=$(mktemp -d)
scratch=$(mktemp -d)
trap 'rm -rf "$inputs" "$scratch"' EXIT
# Bits 4 to 6 of byte 0 pick the group of commands; 5 is html alone (fuzz/fuzz_input.cpp).
for file in fuzz/corpus/sjt/*; do
  byte=$(head -c 1 "$file" | od -An -tu1 | tr -d ' ')
  [ -n "$byte" ] && [ $(((byte >> 4) & 7)) -eq 5 ] && cp "$file" "$inputs/"
done
count=$(ls "$inputs" | wc -l)
[ "$count" -gt 0 ] || { echo "fuzz_html_speed: no html inputs in fuzz/corpus/sjt"; exit 2; }
fuzz_options sjt
now() { date +%s.%N; }
rate() {  # inputs a second of one run of TARGET over the inputs: MODE "files" or "corpus"
  local start end
  start=$(now)
  if [ "$2" = files ]; then
    "$1" "${fuzz_common_options[@]}" "${target_options[@]}" -artifact_prefix="$scratch/" "$inputs"/* >/dev/null 2>&1
  else
    "$1" "${fuzz_common_options[@]}" "${target_options[@]}" -runs=0 -artifact_prefix="$scratch/" "$inputs" >/dev/null 2>&1
  fi
  end=$(now)
  awk -v n="$count" -v a="$start" -v b="$end" 'BEGIN { printf "%.1f\n", n / (b - a) }'
}
middle() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
judged=
for mode in files corpus; do
  ours=() theirs=()
  for round in 1 2 3; do
    ours+=("$(rate "$fuzz_build/fuzz/fuzz_sjt" $mode)")
    theirs+=("$(rate "$earlier/fuzz/fuzz_sjt" $mode)")
  done
  now_rate=$(middle "${ours[@]}") then_rate=$(middle "${theirs[@]}")
  ratio=$(awk -v a="$now_rate" -v b="$then_rate" 'BEGIN { printf "%.2f", a / b }')
  case $mode in
    files) what="each input named, run once" ;;
    corpus) what="read as a corpus, with libFuzzer's feature bookkeeping; not judged" ;;
  esac
  echo "fuzz_sjt, html group ($count inputs, $what; median of 3): $now_rate inputs a second, $commit's $then_rate: ${ratio}x"
  [ $mode = files ] && judged=$ratio
done
awk -v r="$judged" 'BEGIN { exit !(r >= 2) }' && echo "at least twice: ok" || { echo "UNDER TWICE"; exit 1; }
