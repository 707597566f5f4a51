#include "publish/page_find.h"

#ifdef QUORIN_HAVE_RE2
#include <re2/re2.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "files/shown_name.h"
#include "console/cp437.h"
#include "console/screen.h"
#include "publish/page_text.h"

namespace quorin {

namespace {

// RE2 refuses a larger count; grep's own limit (32767) is higher, but a count past 1000 is refused
// here with its reason rather than by RE2 with a bare "invalid repetition size".
constexpr long kMostRepeats = 1000;
// What one compiled pattern may take, its program and its matching cache together.
constexpr std::int64_t kMatcherMemory = std::int64_t{32} << 20;
constexpr std::size_t kNone = std::string::npos;

// The classes over the glyphs a page can show (code page 437), as a UTF-8 C library classes them:
// letters of every script are alpha, box lines and the like are punct, the no-break space (255) is
// punct and graph but not space; ª º ⁿ (166, 167, 252) are lower with no upper of their own. Ignoring
// case, upper and lower both stand for every letter that is either.
struct NamedClass {
    std::string_view name;
    std::string_view re2;           // inside a bracket
    std::string_view ignoringCase;  // when that differs
};
constexpr std::string_view kCased = "\\p{Lu}\\p{Ll}\\x{AA}\\x{BA}\\x{207F}";
constexpr std::array<NamedClass, 12> kClasses = {{
    {"alpha", "\\p{L}", ""},
    {"upper", "\\p{Lu}", kCased},
    {"lower", "\\p{Ll}\\x{AA}\\x{BA}\\x{207F}", kCased},
    {"digit", "0-9", ""},
    {"alnum", "\\p{L}0-9", ""},
    {"xdigit", "0-9A-Fa-f", ""},
    {"space", "[:space:]", ""},
    {"blank", "[:blank:]", ""},
    {"punct", "\\p{P}\\p{S}\\p{No}\\x{A0}", ""},
    {"print", "\\P{C}", ""},
    {"graph", "\\p{L}\\p{M}\\p{N}\\p{P}\\p{S}\\x{A0}", ""},
    {"cntrl", "[:cntrl:]", ""},
}};
constexpr std::string_view kWordCharacters = "\\p{L}0-9_";

// A piece of the pattern for a message, as every message shows outside text (no byte can act on the
// terminal), a long piece cut.
std::string shown(std::string_view piece) {
    constexpr std::size_t kLongest = 40;
    return piece.size() > kLongest ? shownName(piece.substr(0, kLongest)) + "..." : shownName(piece);
}

bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Decimal digits as a count, saturating well past any limit.
long countOf(std::string_view digits) {
    long value = 0;
    for (char c : digits) value = std::min(value * 10 + (c - '0'), 1000000L);
    return value;
}

// One line of a grep -E pattern in RE2's syntax. Iterative, one pass: nesting costs a stack entry,
// never a call, so no pattern can exhaust the stack.
struct Translator {
    std::string_view in;
    bool ignoreCase = false;
    std::size_t at = 0;
    std::string out;
    std::vector<std::size_t> groups;    // where each open group starts in `out`
    std::vector<std::size_t> wrapAt;    // where a "(?:" goes, for a repetition of a repetition
    std::size_t atomStart = kNone;      // the last thing a repetition would apply to, or none
    bool repeated = false;              // that thing has a repetition already
    std::string error;

    bool fail(std::string reason) {
        error = std::move(reason);
        return false;
    }

    // The UTF-8 character at `position`, or "" (and the error) when it is ill-formed.
    std::string_view characterAt(std::size_t position) {
        char32_t codepoint = 0;
        std::size_t length = decodeUtf8Character(in.substr(position), codepoint);
        if (length == 0) fail("it is not UTF-8 text");
        return in.substr(position, length);
    }

    void atom(std::string_view text) {
        atomStart = out.size();
        out += text;
        repeated = false;
    }

    // Outside brackets RE2 gives these a meaning; any other character stands for itself.
    void literal(std::string_view character) {
        if (character.size() == 1 && std::string_view("\\.+*?()|[]{}^$").find(character[0]) != kNone) {
            atomStart = out.size();
            out += '\\';
            out += character;
            repeated = false;
        } else {
            atom(character);
        }
    }

    // grep repeats the empty text when nothing comes before, and repeats a repetition as a whole.
    void repetition(const std::string& text) {
        if (atomStart == kNone) return;
        if (repeated) {
            wrapAt.push_back(atomStart);
            out += ')';
        }
        out += text;
        repeated = true;
    }

    // At '{': an interval {N}, {N,}, {,M}, {N,M} or {,}; a '{' that starts none stands for itself, as
    // does one with nothing before it whose counts are wrong.
    bool interval() {
        auto field = [&](std::size_t from) {
            std::size_t end = from;
            while (end < in.size() && in[end] != ',' && in[end] != '}') ++end;
            return end;
        };
        auto itself = [&] {
            literal("{");
            ++at;
            return true;
        };
        const std::size_t firstEnd = field(at + 1);
        std::string_view first = in.substr(at + 1, firstEnd - at - 1);
        if (firstEnd == in.size() || !allDigits(first)) return itself();
        std::string_view second = first;
        std::size_t end = firstEnd;
        bool bounded = true;
        if (in[firstEnd] == ',') {
            end = field(firstEnd + 1);
            second = in.substr(firstEnd + 1, end - firstEnd - 1);
            if (end == in.size() || !allDigits(second)) return itself();
            if (in[end] == ',') {
                if (atomStart == kNone) return itself();
                const std::size_t close = in.find('}', end);
                return fail("the interval " + shown(in.substr(at, close == kNone ? kNone : close + 1 - at)) +
                            " holds more than two counts");
            }
            bounded = !second.empty();
        } else if (first.empty()) {
            if (atomStart == kNone) return itself();
            return fail("the interval {} holds no count");
        }
        const std::string written(in.substr(at, end + 1 - at));
        const long least = countOf(first);
        const long most = bounded ? countOf(second) : least;
        if (least > kMostRepeats || most > kMostRepeats)
            return fail("the interval " + shown(written) + " repeats more than 1000 times");
        if (bounded && least > most) {
            if (atomStart == kNone) return itself();
            return fail("the interval " + shown(written) + " counts down");
        }
        at = end + 1;
        repetition("{" + std::to_string(least) + (in[firstEnd] == ',' ? "," : "") +
                   (in[firstEnd] == ',' && bounded ? std::to_string(most) : "") + "}");
        return true;
    }

    // Inside brackets RE2 gives these a meaning; any other character stands for itself.
    static void bracketLiteral(std::string& items, std::string_view character) {
        if (character.size() == 1 && std::string_view("\\[]^-").find(character[0]) != kNone) items += '\\';
        items += character;
    }

    // A bracket element at `at`: a character, or [:class:] (then `className` is set), [=c=] or [.c.].
    bool element(std::string_view& character, std::string_view& classText, std::string_view& className) {
        classText = className = {};
        if (in[at] == '[' && at + 1 < in.size() && std::string_view(":=.").find(in[at + 1]) != kNone) {
            const char kind = in[at + 1];
            const std::size_t close = in.find(std::string{kind, ']'}, at + 2);
            if (close == kNone) return fail("a [ is not closed by ]");
            const std::string_view name = in.substr(at + 2, close - at - 2);
            const std::string_view written = in.substr(at, close + 2 - at);  // a view of the pattern, which outlives it
            at = close + 2;
            if (kind == ':') {
                for (const NamedClass& named : kClasses)
                    if (named.name == name) {
                        className = written;
                        classText = ignoreCase && !named.ignoringCase.empty() ? named.ignoringCase : named.re2;
                        return true;
                    }
                return fail(shown(written) + " is not a character class");
            }
            char32_t codepoint = 0;
            if (name.empty() || decodeUtf8Character(name, codepoint) != name.size())
                return fail(shown(written) + " is not one character");
            character = name;
            return true;
        }
        character = characterAt(at);
        if (character.empty()) return false;
        at += character.size();
        return true;
    }

    // At '[': a bracket expression, as POSIX has it: ']' first is itself, a backslash is itself.
    bool bracket() {
        const std::size_t start = at++;
        std::string items = "[";
        if (at < in.size() && in[at] == '^') {
            items += '^';
            ++at;
        }
        const std::size_t contentStart = at;
        for (bool first = true;; first = false) {
            if (at >= in.size()) return fail("a [ is not closed by ]");
            if (in[at] == ']' && !first) break;
            std::string_view character, classText, className;
            if (!element(character, classText, className)) return false;
            const bool range = at + 1 < in.size() && in[at] == '-' && in[at + 1] != ']';
            if (!className.empty()) {
                if (range) return fail("a range cannot start at " + shown(className));
                items += classText;
                continue;
            }
            if (!range) {
                bracketLiteral(items, character);
                continue;
            }
            ++at;
            std::string_view last, lastClassText, lastClassName;
            if (!element(last, lastClassText, lastClassName)) return false;
            if (!lastClassName.empty()) return fail("a range cannot end at " + shown(lastClassName));
            char32_t from = 0, to = 0;
            decodeUtf8Character(character, from);
            decodeUtf8Character(last, to);
            if (from > to)
                return fail("the range " + shown(character) + "-" + shown(last) + " runs backwards");
            bracketLiteral(items, character);
            items += '-';
            bracketLiteral(items, last);
        }
        const std::string_view content = in.substr(contentStart, at - contentStart);
        ++at;  // the ']'
        if (in[start + 1] == ':' && content.size() >= 2 && content.back() == ':')
            return fail("a class such as " + shown(in.substr(start, at - start)) + " goes inside brackets: [" +
                        shown(in.substr(start, at - start)) + "]");
        atom(items + "]");
        return true;
    }

    // At '\\'.
    bool escape() {
        if (at + 1 >= in.size()) return fail("it ends in a lone \\ (\\\\ is a backslash)");
        std::string_view next = characterAt(at + 1);
        if (next.empty()) return false;
        at += 1 + next.size();
        const char c = next[0];
        if (c >= '1' && c <= '9')
            return fail("\\" + std::string(next) + " is a back-reference, which cannot be matched in linear time");
        switch (c) {
            case 'w': return atom("[" + std::string(kWordCharacters) + "]"), true;
            case 'W': return atom("[^" + std::string(kWordCharacters) + "]"), true;
            case 's': return atom("[[:space:]]"), true;
            case 'S': return atom("[^[:space:]]"), true;
            case 'b': return atom("\\b"), true;
            case 'B': return atom("\\B"), true;
            case '`': return atom("\\A"), true;
            case '\'': return atom("\\z"), true;
            case '<':
            case '>': return fail("\\" + std::string(next) + " (the start or end of a word) is not supported; \\b is");
            default: break;
        }
        if (next.size() == 1 && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return fail("\\" + std::string(next) + " is not an escape grep -E knows (\\w \\W \\s \\S \\b \\B \\` \\' are)");
        literal(next);
        return true;
    }

    bool line() {
        while (at < in.size()) {
            const char c = in[at];
            bool ok = true;
            switch (c) {
                case '(':
                    groups.push_back(out.size());
                    out += "(?:";
                    atomStart = kNone;
                    ++at;
                    break;
                case ')':
                    if (groups.empty()) {
                        literal(")");  // an unmatched ')' is itself
                    } else {
                        out += ')';
                        atomStart = groups.back();
                        repeated = false;
                        groups.pop_back();
                    }
                    ++at;
                    break;
                case '|':
                    out += '|';
                    atomStart = kNone;
                    ++at;
                    break;
                case '^':
                case '$':
                case '.': atom(std::string(1, c)), ++at; break;
                case '*':
                case '+':
                case '?': repetition(std::string(1, c)), ++at; break;
                case '{': ok = interval(); break;
                case '[': ok = bracket(); break;
                case '\\': ok = escape(); break;
                default: {
                    std::string_view text = characterAt(at);
                    if (text.empty()) return false;
                    literal(text);
                    at += text.size();
                }
            }
            if (!ok) return false;
        }
        if (!groups.empty()) return fail("a ( is not closed by )");
        return true;
    }

    // `out` with the "(?:" of each repetition of a repetition in place.
    std::string result() {
        std::sort(wrapAt.begin(), wrapAt.end());
        std::string text;
        text.reserve(out.size() + 3 * wrapAt.size());
        std::size_t next = 0;
        for (std::size_t i = 0; i <= out.size(); ++i) {
            for (; next < wrapAt.size() && wrapAt[next] == i; ++next) text += "(?:";
            if (i < out.size()) text += out[i];
        }
        return text;
    }
};

// The whole pattern: each line an alternative, as grep takes a pattern of several lines.
bool toRe2(std::string_view pattern, bool ignoreCase, std::string& re2, std::string& error) {
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = pattern.find('\n', start);
        Translator translator{.in = pattern.substr(start, end == kNone ? kNone : end - start), .ignoreCase = ignoreCase};
        if (!translator.line()) return error = translator.error, false;
        lines.push_back(translator.result());
        if (end == kNone) break;
        start = end + 1;
    }
    if (lines.size() == 1) return re2 = std::move(lines.front()), true;
    re2.clear();
    for (const std::string& line : lines) re2 += (re2.empty() ? "(?:" : "|(?:") + line + ")";
    return true;
}

std::string trimmedRow(const Screen& screen, int row) {
    std::string text = rowText(screen, row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace

Status compileRowPattern(std::string_view pattern, const RowPatternOptions& options, RowPattern& compiled) {
    std::string re2;
    std::string error;
    if (!toRe2(pattern, options.ignoreCase, re2, error)) return failed(error);
    // -w: the match between two things that are not word characters (or the row's ends), as grep
    // has it; -x: the match the whole row. The marker holds the match itself in its one group.
    const std::string notWord = "[^" + std::string(kWordCharacters) + "]";
    const std::string before = options.wholeRows ? "^" : options.wholeWords ? "(?:^|" + notWord + ")" : "";
    const std::string after = options.wholeRows ? "$" : options.wholeWords ? "(?:" + notWord + "|$)" : "";
#ifdef QUORIN_HAVE_RE2
    RE2::Options settings;
    settings.set_log_errors(false);
    settings.set_case_sensitive(!options.ignoreCase);
    settings.set_max_mem(kMatcherMemory);
    // A match covers what POSIX's leftmost-longest rule gives it, as grep marks it ("F10" for F1|F10).
    settings.set_longest_match(true);
    auto marker = options.marks ? std::make_shared<const RE2>(before + "(" + re2 + ")" + after, settings) : nullptr;
    settings.set_longest_match(false);
    settings.set_never_capture(true);
    auto matcher = std::make_shared<const RE2>(before + "(?:" + re2 + ")" + after, settings);
    for (const RE2* made : {matcher.get(), marker.get()})
        switch (made ? made->error_code() : RE2::NoError) {
            case RE2::NoError: break;
            case RE2::ErrorRepeatSize: return failed("its repetitions inside repetitions come to more than 1000 times");
            case RE2::ErrorPatternTooLarge: return failed("it is too large to match within 32 MB");
            default: return failed("the matcher refuses it: " + shown(made->error()));
        }
    compiled.matcher = std::move(matcher);
    compiled.marker = std::move(marker);
    return {};
#else
    (void)compiled;
    (void)kMatcherMemory;
    (void)before;
    (void)after;
    return failed("sjt was built without RE2, its matcher; get it with: apt-get install libre2-dev, and build sjt again");
#endif
}

bool rowMatches(const RowPattern& pattern, std::string_view utf8Row) {
#ifdef QUORIN_HAVE_RE2
    return pattern.matcher && RE2::PartialMatch(utf8Row, *pattern.matcher);
#else
    (void)pattern;
    (void)utf8Row;
    return false;
#endif
}

std::vector<std::pair<std::size_t, std::size_t>> matchedParts(const RowPattern& pattern, std::string_view utf8Row) {
    std::vector<std::pair<std::size_t, std::size_t>> parts;
#ifdef QUORIN_HAVE_RE2
    if (!pattern.marker) return parts;
    // Each search starts where the last match ended (its group, so that -w's closing blank can open the
    // next word), or a character on after an empty one.
    for (std::size_t from = 0; from <= utf8Row.size();) {
        re2::StringPiece found[2];
        if (!pattern.marker->Match(utf8Row, from, utf8Row.size(), RE2::UNANCHORED, found, 2) || !found[1].data()) break;
        const std::size_t first = static_cast<std::size_t>(found[1].data() - utf8Row.data());
        const std::size_t last = first + found[1].size();
        if (last > first) {
            parts.emplace_back(first, last);
            from = last;
        } else {
            char32_t ignored = 0;
            const std::size_t step = first < utf8Row.size() ? decodeUtf8Character(utf8Row.substr(first), ignored) : 1;
            from = std::max(from, first) + std::max<std::size_t>(step, 1);
        }
    }
#else
    (void)pattern;
    (void)utf8Row;
#endif
    return parts;
}

std::string titleText(const PublishedSubject& subject) {
    std::string text;
    for (char c : subject.title) text += cp437Glyph(static_cast<std::uint8_t>(c));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::vector<RowMatch> findInSubject(const PublishedSubject& subject, const RowPattern& pattern,
                                    const RowSelection& selection) {
    std::vector<RowMatch> matches;
    auto consider = [&](std::int16_t page, int row, std::string text) {
        if (matches.size() < selection.most && rowMatches(pattern, text) != selection.invert)
            matches.push_back({page, row, std::move(text)});
        return matches.size() < selection.most;
    };
    const std::string title = titleText(subject);
    if (!consider(0, 0, title)) return matches;
    for (std::size_t index : exportedPages(subject)) {
        const PageScreen page = pageScreen(subject, index);
        for (int row = 1; row <= kRows; ++row) {
            std::string text = trimmedRow(page.screen, row);
            if (row == 1 && text.find(title) != std::string::npos) continue;  // the header, left to the title
            if (!consider(page.page.number, row, std::move(text))) return matches;
        }
    }
    return matches;
}

std::string formatMatch(const std::string& file, const RowMatch& match) {
    if (match.row == 0) return shownName(file) + ":title:" + match.text;
    return shownName(file) + ":" + std::to_string(match.page) + ":" + std::to_string(match.row) + ":" + match.text;
}

}  // namespace quorin
