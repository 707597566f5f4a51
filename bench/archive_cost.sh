#!/usr/bin/env bash
# What publishing a whole archive costs, at 1,000 and at 10,000 subjects of mixed sizes in nested
# folders (made by bench/make_archive): the time, processor time, peak memory and bytes written of
# `sjt html` over the archive afresh, over its own site with nothing changed and with one file
# changed, and afresh with one job; the site's size and its search index's; then the search's time per
# keystroke and bytes per query in Chromium on the larger site (bench/search_cost.mjs), and the
# catalogue's first load there (bench/catalogue_load.mjs).
#   bench/archive_cost.sh BUILD [JOBS]
# Each figure is the median of three runs, printed beside the figure of the last recorded run: the
# record is bench/archive_cost.last (or $ARCHIVE_COST_RECORD), which this run then replaces. It is
# committed, so that a change's cost shows in the commit that makes it, and measured on a machine
# that others may share: the load average is recorded with it.
# Bytes written are the kernel's count of what the run sent towards the disk (its write_bytes, as
# GNU time's %O gives it in blocks of 512 bytes), the cache's included.
# The archives and sites are made in BUILD/bench-archive (about 2 GB at 10,000 subjects) and removed
# at the end.
set -euo pipefail
build=$(cd "$1" && pwd)
jobs=${2:-$(nproc)}
here=$(cd "$(dirname "$0")" && pwd)
record=${ARCHIVE_COST_RECORD:-$here/archive_cost.last}
[ -x /usr/bin/time ] || { echo "archive_cost: GNU time is needed to measure memory: apt-get install time"; exit 1; }
work=$build/bench-archive
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
# The cache of each site is the bench's own, so that a fresh run is fresh.
export XDG_CACHE_HOME=$work/cache

declare -A last=()
if [ -f "$record" ]; then
  while IFS=$'\t' read -r name value; do [ -n "$name" ] && last[$name]=$value; done < "$record"
fi
figures=()
# figure NAME VALUE: printed beside the last recorded run's, and kept for the new record.
figure() {
  printf '%-46s %14s %14s\n' "$1" "$2" "${last[$1]:--}"
  figures+=("$1"$'\t'"$2")
}

# One run: wall seconds, processor seconds (user and system), peak resident kilobytes, bytes written.
measure() {
  /usr/bin/time -f '%e %U %S %M %O' -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err"; exit 1; }
  read -r seconds user system kilobytes blocks < "$work/time"
  cpu=$(awk "BEGIN { print $user + $system }")
  bytes=$((blocks * 512))
}
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }

# Three runs of `prepare; measure COMMAND...`, each figure the median of the three.
thrice() {
  local prepare=$1 label=$2
  shift 2
  local s=() c=() k=() b=()
  for _ in 1 2 3; do
    $prepare
    measure "$@"
    s+=("$seconds") c+=("$cpu") k+=("$kilobytes") b+=("$bytes")
  done
  seconds=$(median "${s[@]}") cpu=$(median "${c[@]}") kilobytes=$(median "${k[@]}") bytes=$(median "${b[@]}")
  figure "$count $label seconds" "$seconds"
  figure "$count $label cpu seconds" "$cpu"
  figure "$count $label peak KB" "$kilobytes"
  figure "$count $label bytes written" "$bytes"
}

echo "archive_cost: load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
printf '%-46s %14s %14s\n' figure 'this run' 'last run'
queries=()
for count in 1000 10000; do
  archive=$work/archive-$count
  site=$work/site-$count
  made=$("$build/make_archive" "$count" "$archive")
  pages=$(sed -E 's/.*"pages":([0-9]+).*/\1/' <<<"$made")
  mapfile -t queries < <(sed -E 's/.*"queries":\[(.*)\]\}/\1/' <<<"$made" | tr -d '"' | tr ',' '\n')
  figure "$count pages" "$pages"
  afresh() { rm -rf "$site" "$XDG_CACHE_HOME"; }
  thrice afresh "first run -j $jobs" "$build/sjt" html "$archive" -o "$site" -q -j "$jobs"
  fresh_seconds=$seconds fresh_bytes=$bytes
  nothing() { :; }
  thrice nothing "again, nothing changed" "$build/sjt" html "$archive" -o "$site" -q -j "$jobs"
  changed=$(find "$archive" -name 'S00001.SJT')
  touch_one() { printf 'x' >> "$changed"; }
  thrice touch_one "again, one file changed" "$build/sjt" html "$archive" -o "$site" -q -j "$jobs"
  figure "$count one changed / first run, seconds" "$(awk "BEGIN { printf \"%.3f\", $seconds / $fresh_seconds }")"
  figure "$count one changed / first run, bytes written" "$(awk "BEGIN { printf \"%.4f\", $bytes / $fresh_bytes }")"
  figure "$count site bytes" "$(du -sb "$site" | cut -f1)"
  figure "$count search terms bytes" "$(find "$site" -maxdepth 1 \( -name 'search-terms-*.js' -o -name 'search-keys-*.js' -o -name search-root.js \) -print0 |
                                        du -cb --files0-from=- | tail -1 | cut -f1)"
  figure "$count search rows bytes" "$(find "$site" -maxdepth 1 -name 'search-rows-*.js' -print0 | du -cb --files0-from=- | tail -1 | cut -f1)"
  one_job() { rm -rf "$work/one-job" "$XDG_CACHE_HOME"; }
  thrice one_job "first run -j 1" "$build/sjt" html "$archive" -o "$work/one-job" -q -j 1
  figure "$count first run -j 1 / -j $jobs, seconds" "$(awk "BEGIN { printf \"%.2f\", $seconds / $fresh_seconds }")"
  rm -rf "$work/one-job"
  [ "$count" = 10000 ] || rm -rf "$site" "$archive"
done
echo
node "$here/search_cost.mjs" "$work/site-10000" "${queries[@]}" zzzzqx "${queries[0]% }" | tee "$work/search"
worst=$(sed -nE 's/^worst: ([0-9.]+) ms a keystroke, ([0-9]+) bytes a query$/\1 \2/p' "$work/search")
figure "10000 search, slowest keystroke ms" "${worst% *}"
figure "10000 search, most bytes a query" "${worst#* }"
node "$here/catalogue_load.mjs" "$work/site-10000" "${queries[0]% }" | tee "$work/catalogue"
first=$(sed -nE 's/^catalogue index.html: ([0-9]+) bytes loaded .*DOMContentLoaded ([0-9.]+) ms .*/\1 \2/p' "$work/catalogue")
figure "10000 catalogue's first load, bytes" "${first% *}"
figure "10000 catalogue's first load, DOMContentLoaded ms" "${first#* }"

printf '%s\n' "# bench/archive_cost.sh, $(date -u +%Y-%m-%dT%H:%MZ), -j $jobs, load average $(cut -d' ' -f1-3 /proc/loadavg)" \
  "${figures[@]}" > "$record.tmp"
mv "$record.tmp" "$record"
echo "archive_cost: recorded in $record"
