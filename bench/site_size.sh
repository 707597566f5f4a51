#!/bin/sh
# What sjt html's site of a subject weighs against makeinfo's HTML of the same text: the bytes of every
# file, and of every file gzipped on its own (as a web server sends them), for the demo and for a
# subject of 512 pages of 20 full rows made here. makeinfo gets each page's screen (sjt text) as a node
# of its own with its choices and default page as cross references, and splits its site by node, so
# both sites are one file a page with the same links.
# Prints the figures, and where the site's gzipped bytes go. The site holds more than makeinfo's
# pages do (the viewer itself, which every site of a collection shares, the subject's bytes it runs
# on, the search's index and the contents), so what is held to makeinfo is the pages: exits 1 when the
# site's pages are larger gzipped than makeinfo's whole site, 2 when it cannot measure. (The shared
# files' own budget is bench/site_viewer.mjs's.)
#
# usage: bench/site_size.sh [path/to/sjt] [path/to/AUTO.SJT]
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
sjt=${1:-$here/build/sjt}
demo=${2:-$here/build/demo/AUTO.SJT}

command -v makeinfo >/dev/null 2>&1 || { echo "site_size: makeinfo is not installed (make setup)" >&2; exit 2; }
[ -x "$sjt" ] || { echo "site_size: no sjt at $sjt (build it first)" >&2; exit 2; }
[ -f "$demo" ] || { echo "site_size: no demo at $demo (build it first)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# A subject of 512 pages, each with 20 rows of words up to 76 columns, a default page and two choices.
awk 'BEGIN {
  srand(512)
  split("the a page of subject key menu text row screen choice number reader art line box viewer " \
        "archive file record press enter next previous main where which shows with from into each", w, " ")
  print "title A subject of 512 pages"
  for (p = 1; p <= 512; ++p) {
    print "page " p
    print "default " (p % 512 + 1)
    print "choice a -> " ((p + 1) % 512 + 1)
    print "choice b -> " ((p * 7) % 512 + 1)
    for (r = 1; r <= 20; ++r) {
      row = "   "
      while (1) { word = w[int(rand() * 34) + 1]; if (length(row) + length(word) + 1 > 76) break; row = row " " word }
      print "|" row
    }
  }
}' > "$work/big.sjs"
"$sjt" build "$work/big.sjs" -o "$work/BIG.SJT"

# The same text for makeinfo: every screen sjt text prints, each a node with references to the pages
# its choices and default page lead to.
texinfo() {
  "$sjt" dump "$1" > "$work/links.sjs"
  "$sjt" text "$1" > "$work/screens.txt"
  awk -v links="$work/links.sjs" -v screens="$work/screens.txt" '
    BEGIN {
      while ((getline line < screens) > 0) if (line ~ /^--- page /) { split(line, f, " "); shown[f[3]] = 1 }
      close(screens)
      while ((getline line < links) > 0) {
        n = split(line, f, " ")
        if (f[1] == "page") page = f[2]
        else if (f[1] == "default" || (f[1] == "choice" && f[n - 1] == "->")) refs[page] = refs[page] " " f[n]
      }
      print "\\input texinfo"; print "@documentencoding UTF-8"; print "@settitle Subject"
    }
    function close_page(  n, t, i) {
      if (current == "") return
      print "@end example"
      n = split(refs[current], t, " ")
      for (i = 1; i <= n; ++i)
        if (t[i] == first) print "@ref{Top}"
        else if (t[i] in shown) printf "@ref{Page %s}\n", t[i]
    }
    /^--- page / { close_page(); current = $3
                   if (first == "") { first = current; print "@node Top"; print "@top Page " current }
                   else { print "@node Page " current; print "@chapter Page " current }
                   print "@example"; next }
    { gsub(/@/, "@@"); gsub(/\{/, "@{"); gsub(/\}/, "@}"); sub(/ +$/, ""); print }
    END { close_page(); print "@bye" }' "$work/screens.txt"
}

# Prints "FILES BYTES GZIPPED" for the files of a folder.
weigh() {
  find "$1" -type f | sort | while read -r file; do
    printf '%s %s\n' "$(wc -c < "$file")" "$(gzip -9 -c "$file" | wc -c)"
  done | awk '{ n++; raw += $1; gz += $2 } END { printf "%d %d %d\n", n, raw, gz }'
}

# Where a site's gzipped bytes go: its pages, the search's index, the files every site shares (the
# viewer, the scripts, style and icon), the subject's bytes for the viewer, and the rest (the contents
# page, the marker).
kinds() {
  find "$1" -type f | sort | while read -r file; do
    case $(basename "$file") in
      index.html|page*.html) kind=pages ;;
      search-*.js) kind=index ;;
      viewer.js|screen.js|screen.css|search.js|favicon.svg) kind=shared ;;
      subject.js) kind=subject ;;
      *) kind=rest ;;
    esac
    printf '%s %s\n' "$kind" "$(gzip -9 -c "$file" | wc -c)"
  done | awk '{ n[$1]++; gz[$1] += $2 }
    END { printf "         where: pages %d in %d, search index %d in %d, shared %d in %d, subject %d, rest %d in %d\n",
          gz["pages"], n["pages"], gz["index"], n["index"], gz["shared"], n["shared"], gz["subject"], gz["rest"], n["rest"] }'
}

# The gzipped bytes of a site's pages alone.
pages() {
  find "$1" -type f \( -name index.html -o -name 'page*.html' \) | while read -r file; do gzip -9 -c "$file" | wc -c; done |
    awk '{ gz += $1 } END { print gz + 0 }'
}

status=0
for subject in "$demo" "$work/BIG.SJT"; do
  name=$(basename "$subject")
  rm -rf "$work/site" "$work/info"
  "$sjt" html "$subject" -o "$work/site"
  texinfo "$subject" > "$work/subject.texi"
  makeinfo --html --split=node --no-warn -o "$work/info" "$work/subject.texi" 2> "$work/makeinfo.err" ||
    { cat "$work/makeinfo.err" >&2; exit 2; }
  set -- $(weigh "$work/site"); site_files=$1 site_raw=$2 site_gz=$3
  set -- $(weigh "$work/info"); info_files=$1 info_raw=$2 info_gz=$3
  ratio=$(awk -v a="$site_gz" -v b="$info_gz" 'BEGIN { printf "%.2f", a / b }')
  printf '%-8s sjt html %4d files %9d bytes %8d gzipped | makeinfo %4d files %9d bytes %8d gzipped | %sx\n' \
    "$name" "$site_files" "$site_raw" "$site_gz" "$info_files" "$info_raw" "$info_gz" "$ratio"
  kinds "$work/site"
  site_pages=$(pages "$work/site")
  printf '         pages: %d gzipped, %sx makeinfo'"'"'s\n' "$site_pages" "$(awk -v a="$site_pages" -v b="$info_gz" 'BEGIN { printf "%.2f", a / b }')"
  [ "$site_pages" -le "$info_gz" ] || status=1
done
[ "$status" -eq 0 ] && echo "site_size: every site's pages at most makeinfo's site gzipped" ||
  echo "site_size: a site's pages are larger gzipped than makeinfo's site" >&2
exit "$status"
