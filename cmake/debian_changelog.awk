# CHANGELOG.md as a Debian change log (deb-changelog(5)), the one the package carries:
#   awk -v package=NAME -v maintainer='NAME <ADDRESS>' -f debian_changelog.awk CHANGELOG.md
# Each "## VERSION - YYYY-MM-DD" section is an entry, dated that day; what comes before the first one
# (the file's own introduction) and sections without a version are left out. A paragraph becomes a
# "*" item, a "### Heading" an item of its own with its list below it as "-" items. Backticks and link
# addresses are dropped, and everything is wrapped to 80 columns, as lintian asks.

function wrap(text, first, rest,    words, count, i, line, out) {
    count = split(text, words, " ")
    line = first
    out = ""
    for (i = 1; i <= count; ++i) {
        if (line != first && line != rest && length(line) + 1 + length(words[i]) > 80) {
            out = out line "\n"
            line = rest
        }
        line = (line == first || line == rest) ? line words[i] : line " " words[i]
    }
    return out line "\n"
}

function plain(text) {
    gsub(/`/, "", text)
    # [words](address) keeps the words.
    while (match(text, /\[[^]]*\]\([^)]*\)/)) {
        link = substr(text, RSTART, RLENGTH)
        sub(/\]\(.*/, "", link)
        text = substr(text, 1, RSTART - 1) substr(link, 2) substr(text, RSTART + RLENGTH)
    }
    return text
}

# The paragraph or list item gathered so far, written out.
function flush() {
    if (pending == "") return
    if (pendingIsItem && underHeading)
        body = body wrap(plain(pending), "    - ", "      ")
    else
        body = body wrap(plain(pending), "  * ", "    ")
    pending = ""
}

function weekday(y, m, d,    t) {
    # Sakamoto's method: 0 is Sunday.
    split("0 3 2 5 0 3 5 1 4 6 2 4", t, " ")
    if (m < 3) y -= 1
    return (y + int(y / 4) - int(y / 100) + int(y / 400) + t[m] + d) % 7
}

function closeEntry(    parts, days, months) {
    flush()
    if (version == "") return
    split(date, parts, "-")
    split("Sun Mon Tue Wed Thu Fri Sat", days, " ")
    split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", months, " ")
    if (entries++) printf "\n"
    printf "%s (%s) unstable; urgency=medium\n\n%s\n", package, version, body
    printf " -- %s  %s, %s %s %s 00:00:00 +0000\n", maintainer,
           days[weekday(parts[1] + 0, parts[2] + 0, parts[3] + 0) + 1], parts[3], months[parts[2] + 0], parts[1]
    version = ""
}

BEGIN {
    if (package == "" || maintainer == "") {
        print "debian_changelog.awk: give -v package=NAME -v maintainer='NAME <ADDRESS>'" > "/dev/stderr"
        failed = 1
        exit 1
    }
}

/^## / {
    closeEntry()
    body = ""
    underHeading = 0
    if (match($0, /^## [0-9][^ ]* - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9][ \t]*$/)) {
        version = $2
        date = $4
    }
    next
}
version == "" { next }
/^### / {
    flush()
    heading = $0
    sub(/^### +/, "", heading)
    body = body (body == "" ? "" : "\n") wrap(plain(heading) ":", "  * ", "    ")
    underHeading = 1
    next
}
/^[ \t]*$/ { flush(); next }
/^- / {
    flush()
    pending = substr($0, 3)
    pendingIsItem = 1
    next
}
{
    line = $0
    sub(/^[ \t]+/, "", line)
    if (pending == "") pendingIsItem = 0
    pending = pending (pending == "" ? "" : " ") line
}
END {
    if (failed) exit 1
    closeEntry()
    if (!entries) {
        print "debian_changelog.awk: no section \"## VERSION - YYYY-MM-DD\" in " FILENAME > "/dev/stderr"
        exit 1
    }
}
