#!/usr/bin/env bash
# What publishing a whole archive costs, at 1,000 and at 10,000 subjects of mixed sizes in nested
# folders (made by bench/make_archive): the time and peak memory of `sjt html` over the archive, of a
# second run after one file changed, the site's size and its search index's; then the search's time
# per keystroke and bytes per query in Chromium on the larger site (bench/search_cost.mjs), and the
# catalogue's first load there (bench/catalogue_load.mjs).
#   bench/archive_cost.sh BUILD [JOBS]
# The archives and sites are made in BUILD/bench-archive (about 2 GB at 10,000 subjects) and removed
# at the end.
set -euo pipefail
build=$(cd "$1" && pwd)
jobs=${2:-$(nproc)}
here=$(cd "$(dirname "$0")" && pwd)
[ -x /usr/bin/time ] || { echo "archive_cost: GNU time is needed to measure memory: apt-get install time"; exit 1; }
work=$build/bench-archive
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

# One run: wall seconds, processor seconds (user and system) and peak resident kilobytes. On a busy
# disk the wall time of a run over an earlier site is mostly the one flush of the file system that
# puts the new site in place; the processor time is what the run itself costs.
measure() {
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err"; exit 1; }
  read -r seconds user system kilobytes < "$work/time"
  cpu=$(awk "BEGIN { print $user + $system }")
}

printf '%-8s %8s %-28s %8s %8s %8s %12s %11s %11s\n' subjects pages run seconds 'cpu s' 'peak KB' 'site bytes' 'terms bytes' 'rows bytes'
queries=()
for count in 1000 10000; do
  archive=$work/archive-$count
  site=$work/site-$count
  made=$("$build/make_archive" "$count" "$archive")
  pages=$(sed -E 's/.*"pages":([0-9]+).*/\1/' <<<"$made")
  mapfile -t queries < <(sed -E 's/.*"queries":\[(.*)\]\}/\1/' <<<"$made" | tr -d '"' | tr ',' '\n')
  # The search's own files: the terms (the root and its parts), and the rows the results show.
  row() {
    local rows terms
    rows=$(find "$site" -maxdepth 1 -name 'search-rows-*.js' -print0 | du -cb --files0-from=- | tail -1 | cut -f1)
    terms=$(find "$site" -maxdepth 1 \( -name 'search-terms-*.js' -o -name search-root.js \) -print0 |
            du -cb --files0-from=- | tail -1 | cut -f1)
    printf '%-8s %8s %-28s %8s %8s %8s %12s %11s %11s\n' "$count" "$pages" "$1" "$seconds" "$cpu" "$kilobytes" \
      "$(du -sb "$site" | cut -f1)" "$terms" "$rows"
  }
  measure "$build/sjt" html "$archive" -o "$site" -q -j "$jobs"
  row "first run (-j $jobs)"
  measure "$build/sjt" html "$archive" -o "$site" -q -j "$jobs"
  row "again, nothing changed"
  printf 'x' >> "$(find "$archive" -name 'S00001.SJT')"
  measure "$build/sjt" html "$archive" -o "$site" -q -j "$jobs"
  row "again, one file changed"
  measure "$build/sjt" html "$archive" -o "$work/one-job" -q -j 1
  row "first run (-j 1)"
  rm -rf "$work/one-job"
  [ "$count" = 10000 ] || rm -rf "$site" "$archive"
done
echo
node "$here/search_cost.mjs" "$work/site-10000" "${queries[@]}" zzzzqx "${queries[0]% }"
node "$here/catalogue_load.mjs" "$work/site-10000" "${queries[0]% }"
