// The key decoder against the terminfo database: every entry `toe -a` lists, the keys the viewer
// acts on (F1-F10, the cursor keys, Home, End, Insert, Delete, PgUp, PgDn) as `infocmp` gives them,
// fed whole, a byte at a time and in random splits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iomanip>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/key_decoder.h"
#include "console/keys.h"
#include "support/tmux.h"

namespace quorin {
// Key names in failures ("F10", "ext 152"), from the decoder's own tests.
void PrintTo(const KeyEvent& event, std::ostream* out);
}  // namespace quorin

namespace quorin::test {
namespace {

struct TerminfoKey {
    const char* capability;
    const char* name;
    std::string text;  // the key text the viewer must receive
};

const std::vector<TerminfoKey>& viewerKeys() {
    static const std::vector<TerminfoKey> keys = {
        {"kf1", "F1", functionKey(1)},
        {"kf2", "F2", functionKey(2)},
        {"kf3", "F3", functionKey(3)},
        {"kf4", "F4", functionKey(4)},
        {"kf5", "F5", functionKey(5)},
        {"kf6", "F6", functionKey(6)},
        {"kf7", "F7", functionKey(7)},
        {"kf8", "F8", functionKey(8)},
        {"kf9", "F9", functionKey(9)},
        {"kf10", "F10", functionKey(10)},
        {"kcuu1", "Up", kCursorUp},
        {"kcud1", "Down", kCursorDown},
        {"kcub1", "Left", kCursorLeft},
        {"kcuf1", "Right", kCursorRight},
        {"khome", "Home", extendedKey(scan::Home)},
        {"kend", "End", extendedKey(scan::End)},
        {"kich1", "Insert", extendedKey(scan::Insert)},
        {"kdch1", "Delete", extendedKey(scan::Delete)},
        {"kpp", "PgUp", extendedKey(scan::PageUp)},
        {"knp", "PgDn", extendedKey(scan::PageDown)},
    };
    return keys;
}

// terminfo's one-letter escapes and the bytes they stand for.
constexpr std::pair<char, char> kEscapes[] = {
    {'E', '\x1b'}, {'e', '\x1b'}, {'n', '\n'}, {'l', '\n'}, {'r', '\r'},  {'t', '\t'}, {'b', '\b'},
    {'f', '\f'},   {'a', '\a'},   {'s', ' '},  {'^', '^'},  {'\\', '\\'}, {',', ','},  {':', ':'},
};

// A terminfo string value as infocmp prints it (\E, ^X, ^?, \NNN, \n, \, ...) as the bytes it
// stands for. False for an escape terminfo does not define.
bool terminfoBytes(std::string_view value, std::string& bytes) {
    bytes.clear();
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c != '^' && c != '\\') {
            bytes += c;
            continue;
        }
        if (++i >= value.size()) return false;
        const char next = value[i];
        if (c == '^') {
            bytes += next == '?' ? '\x7f' : static_cast<char>(next & 0x1f);
        } else if (next >= '0' && next <= '7') {
            // Up to three octal digits; \0 is the NUL byte the terminal sends.
            int code = 0;
            for (std::size_t digits = 0; digits < 3 && i < value.size() && value[i] >= '0' && value[i] <= '7';
                 ++digits, ++i)
                code = code * 8 + (value[i] - '0');
            --i;
            bytes += static_cast<char>(code);
        } else {
            const auto* found = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                             [&](const auto& escape) { return escape.first == next; });
            if (found == std::end(kEscapes)) return false;
            bytes += found->second;
        }
    }
    return true;
}

struct Entry {
    std::string name;
    std::map<std::string, std::string> values;  // capability -> bytes, for the viewer's keys only
    std::string error;                          // a value that did not parse
};

// infocmp -1 output: a header line, then one "\tname=value," per line.
void readCapabilities(Entry& entry, const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] != '\t') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos || line.back() != ',') continue;
        const std::string capability = line.substr(1, equals - 1);
        const bool wanted = std::any_of(viewerKeys().begin(), viewerKeys().end(),
                                        [&](const TerminfoKey& key) { return capability == key.capability; });
        if (!wanted) continue;
        std::string bytes;
        if (!terminfoBytes(std::string_view(line).substr(equals + 1, line.size() - equals - 2), bytes))
            entry.error += capability + " has an escape terminfo does not define: " + line + "\n";
        else
            entry.values[capability] = bytes;
    }
}

// Every entry of every terminfo database, read by two shell loops side by side, each running one
// infocmp per entry. `failure` says what went wrong: a missing tool or database is a failure, never
// an empty pass.
std::vector<Entry> terminfoEntries(std::string& failure) {
    int status = 0;
    runCommand("command -v infocmp", &status);
    if (status != 0) {
        failure = "infocmp is not installed (ncurses-bin)";
        return {};
    }
    const std::string listing = runCommand("toe -a 2>&1", &status);
    if (status != 0) {
        failure = "toe -a failed (status " + std::to_string(status) + "): " + listing;
        return {};
    }
    std::set<std::string> names;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t end = line.find_first_of(" \t");
        if (end != 0 && !line.empty()) names.insert(line.substr(0, end));
    }
    // The families this test is about come from Debian's ncurses-term: without it the test means little.
    for (const char* needed :
         {"xterm", "cons25", "xterm-sun", "xterm-8bit", "putty-vt100", "terminology-1.0.0"})
        if (!names.count(needed)) {
            failure = std::string("the terminfo database lacks ") + needed +
                      ": install ncurses-term (scripts/setup.sh)";
            return {};
        }

    const std::vector<std::string> all(names.begin(), names.end());
    constexpr std::size_t kLoops = 2;
    std::vector<std::string> outputs(kLoops);
    std::vector<int> statuses(kLoops, 0);
    std::vector<std::thread> loops;
    for (std::size_t loop = 0; loop < kLoops; ++loop)
        loops.emplace_back([&, loop] {
            std::string script = "for t in";
            for (std::size_t i = loop; i < all.size(); i += kLoops) script += " " + shellQuote(all[i]);
            // A line of its own (RS and the name) before each entry.
            script +=
                "; do printf '\\036%s\\n' \"$t\"; infocmp -1 -q \"$t\" 2>&1 || echo \"infocmp failed\"; done";
            outputs[loop] = runCommand("sh -c " + shellQuote(script), &statuses[loop]);
        });
    for (std::thread& loop : loops) loop.join();

    std::vector<Entry> entries;
    for (std::size_t loop = 0; loop < kLoops; ++loop) {
        if (statuses[loop] != 0) {
            failure = "the infocmp loop failed with status " + std::to_string(statuses[loop]);
            return {};
        }
        std::size_t at = outputs[loop].find('\036');
        while (at != std::string::npos) {
            const std::size_t next = outputs[loop].find('\036', at + 1);
            const std::string block =
                outputs[loop].substr(at + 1, next == std::string::npos ? next : next - at - 1);
            Entry entry;
            const std::size_t nameEnd = block.find('\n');
            entry.name = block.substr(0, nameEnd);
            if (block.find("infocmp failed") != std::string::npos)
                entry.error = "infocmp failed on " + block + "\n";
            else
                readCapabilities(entry, block.substr(nameEnd + 1));
            entries.push_back(std::move(entry));
            at = next;
        }
    }
    if (entries.size() != all.size()) failure = "infocmp gave fewer entries than toe listed";
    for (const Entry& entry : entries) failure += entry.error;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

std::string describe(const std::vector<KeyEvent>& events) {
    std::string text;
    for (const KeyEvent& event : events) text += (text.empty() ? "" : ", ") + ::testing::PrintToString(event);
    return "[" + text + "]";
}

// "ESC [ 2 2 4 z", "\x9B A": the bytes of a sequence, readable.
std::string shown(const std::string& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char byte : bytes) {
        if (!text.empty()) text += ' ';
        if (byte == 0x1b)
            text += "ESC";
        else if (byte > 32 && byte < 127)
            text += static_cast<char>(byte);
        else
            text += std::string("\\x") + hex[byte >> 4] + hex[byte & 15];
    }
    return text;
}

// What the decoder gives for `bytes` cut into the pieces of `cuts` (the lengths), the gaps between
// them under the Esc timeout, and then a quiet past it.
std::vector<KeyEvent> decodePieces(const std::string& bytes, const std::vector<std::size_t>& cuts) {
    KeyDecoder decoder;
    std::vector<KeyEvent> events;
    std::size_t at = 0;
    for (std::size_t length : cuts) {
        for (KeyEvent& event : decodeKeys(decoder, "", kEscapeTimeoutMilliseconds - 1))
            events.push_back(event);
        for (KeyEvent& event : decodeKeys(decoder, bytes.substr(at, length), 0)) events.push_back(event);
        at += length;
    }
    for (KeyEvent& event : decodeKeys(decoder, "", kEscapeTimeoutMilliseconds)) events.push_back(event);
    return events;
}

// The modern families: today's emulators and consoles and their variants, by entry name.
bool modernFamily(const std::string& name) {
    static const char* const prefixes[] = {
        "xterm", "rxvt",  "linux",  "screen",    "tmux",  "konsole",     "vte",
        "gnome", "putty", "st-",    "alacritty", "kitty", "foot",        "mintty",
        "iTerm", "iterm", "mlterm", "Eterm",     "cons",  "terminology",
    };
    for (const char* prefix : prefixes)
        if (name.rfind(prefix, 0) == 0) return true;
    // The VT100/VT220 family: vt100 to vt525 and their variants (not vt50, vt52, vt61).
    return name == "st" || (name.size() >= 5 && name.rfind("vt", 0) == 0 && name[2] >= '1' &&
                            name[2] <= '5' && std::isdigit(static_cast<unsigned char>(name[3])) &&
                            std::isdigit(static_cast<unsigned char>(name[4])));
}

bool keypadFinal(char c) {
    return c == 'M' || c == 'X' || (c >= 'j' && c <= 'y');
}

// The 8-bit CSI and SS3 as ESC [ and ESC O, which they stand for.
std::string sevenBit(const std::string& bytes) {
    if (bytes[0] == '\x9b') return "\x1b[" + bytes.substr(1);
    if (bytes[0] == '\x8f') return "\x1bO" + bytes.substr(1);
    return bytes;
}

KeyEvent keyOf(const std::string& text) {
    return KeyEvent{KeyEventKind::Key, text};
}

// Sequences that terminals send for different keys, and which of them the viewer makes of them.
struct NamedClash {
    std::vector<KeyEvent> gives;
    const char* why;
};
const std::map<std::string, NamedClash>& namedClashes() {
    static const std::map<std::string, NamedClash> clashes = {
        {"\x1b[G", {{keyOf(extendedKey(76))}, "keypad 5 of the Linux console, PgDn of the FreeBSD one"}},
        {"\x1b[I", {{}, "a focus report, PgUp of the FreeBSD console"}},
        {"\x1b[L", {{}, "Insert of the FreeBSD console, F2 of ibmpcx"}},
        {"\x1b[P", {{keyOf(functionKey(4))}, "F4 of the FreeBSD console, Delete of aixterm"}},
        {"\x1b[U", {{keyOf(functionKey(9))}, "F9 of the FreeBSD console, PgDn of xtermc"}},
        {"\x1b[V", {{keyOf(functionKey(10))}, "F10 of the FreeBSD console, PgUp of xtermc"}},
        {"\x1b[Y", {{}, "End of xtermc, Home of others"}},
        {"\x1b[17~", {{keyOf(functionKey(6))}, "F6, which the VT420 entries call F5"}},
        {"\x1b[18~", {{keyOf(functionKey(7))}, "F7, which the VT420 entries call F6"}},
        {"\x1b[19~", {{keyOf(functionKey(8))}, "F8, which the VT420 entries call F7"}},
        {"\x1b[20~", {{keyOf(functionKey(9))}, "F9, which the VT420 entries call F8"}},
        {"\x1b[21~", {{keyOf(functionKey(10))}, "F10, which the VT420 entries call F9"}},
        {"\x1b[29~", {{keyOf(extendedKey(89))}, "rxvt's Shift-F6, which the VT420 entries call F10"}},
    };
    return clashes;
}

// Why `bytes` cannot be the key an entry says, being already another key to the viewer or to other
// terminals (the clashes the decoder's table names), or "" when nothing stands in the way.
std::string clash(const std::string& bytes) {
    const std::string sequence = sevenBit(bytes);
    if (sequence[0] != '\x1b')
        return "the first byte is a key of its own (LF is Enter, BS and DEL Backspace) or a character";
    if (sequence.size() == 1 || (sequence[1] != '[' && sequence[1] != 'O'))
        return "ESC and a byte: Alt+key, or Esc and then a key";
    if (sequence.size() == 3 && sequence[1] == 'O' && keypadFinal(sequence[2]))
        return "the numeric keypad in application mode";
    const auto found = namedClashes().find(sequence);
    return found == namedClashes().end() ? "" : found->second.why;
}

struct Outcome {
    const Entry* entry;
    const TerminfoKey* key;
    std::string bytes;
    std::vector<KeyEvent> whole;  // fed in one read
    std::string splitProblem;     // how another cut gave something else, or ""
};

struct Survey {
    std::string failure;
    std::vector<Entry> entries;
    std::vector<Outcome> outcomes;
    std::map<std::string, std::set<std::string>> keyNames;  // 7-bit bytes -> the keys entries send them for
};

// The database read and every key decoded, once for all the tests here.
const Survey& survey() {
    static const Survey result = [] {
        Survey s;
        s.entries = terminfoEntries(s.failure);
        std::mt19937 random(15);
        for (const Entry& entry : s.entries)
            for (const TerminfoKey& key : viewerKeys()) {
                const auto found = entry.values.find(key.capability);
                if (found == entry.values.end() || found->second.empty()) continue;
                const std::string& bytes = found->second;
                s.keyNames[sevenBit(bytes)].insert(key.name);
                Outcome outcome{&entry, &key, bytes, decodePieces(bytes, {bytes.size()}), ""};
                std::vector<std::vector<std::size_t>> cuts = {std::vector<std::size_t>(bytes.size(), 1)};
                for (int round = 0; round < 4; ++round) {
                    cuts.emplace_back();
                    for (std::size_t left = bytes.size(); left > 0;) {
                        cuts.back().push_back(std::min<std::size_t>(left, 1 + random() % 3));
                        left -= cuts.back().back();
                    }
                }
                for (const std::vector<std::size_t>& pieces : cuts) {
                    const std::vector<KeyEvent> got = decodePieces(bytes, pieces);
                    if (got == outcome.whole) continue;
                    std::string lengths;
                    for (std::size_t length : pieces)
                        lengths += (lengths.empty() ? "" : "+") + std::to_string(length);
                    outcome.splitProblem = describe(got) + " in pieces " + lengths;
                    break;
                }
                s.outcomes.push_back(std::move(outcome));
            }
        return s;
    }();
    return result;
}

bool right(const Outcome& outcome) {
    return outcome.splitProblem.empty() &&
           outcome.whole == std::vector<KeyEvent>{KeyEvent{KeyEventKind::Key, outcome.key->text}};
}

std::string where(const Outcome& outcome) {
    return outcome.entry->name + " " + outcome.key->name + " " + shown(outcome.bytes) + " gives " +
           describe(outcome.whole);
}

TEST(KeyDecoderTerminfo, TerminfoValuesReadAsTheBytesTheyStandFor) {
    const struct {
        const char* value;
        std::string bytes;
    } cases[] = {
        {"\\E[224z", "\x1b[224z"},
        {"\\2331~",
         "\x9b"
         "1~"},  // three octal digits at most
        {"\\217A",
         "\x8f"
         "A"},
        {"\\0;", std::string("\0;", 2)},  // PC-style NUL and scan code
        {"^A@\\r", "\x01@\r"},
        {"^?", "\x7f"},
        {"^^z", "\x1ez"},
        {"^\\008\\r",
         "\x1c"
         "008\r"},  // ^\ is FS; the digits after it are digits
        {"\\E[\\^", "\x1b[^"},
        {"\\E\\,\\:\\s\\\\", "\x1b,: \\"},
        {"\\n\\l\\b\\t\\f\\e", "\n\n\b\t\f\x1b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::string bytes;
        EXPECT_TRUE(terminfoBytes(c.value, bytes));
        EXPECT_EQ(bytes, c.bytes);
    }
    std::string bytes;
    EXPECT_FALSE(terminfoBytes("\\E[\\q", bytes));
    EXPECT_FALSE(terminfoBytes("\\E^", bytes));
}

// Every key of every entry, known or not: the same keys come out however its bytes are cut.
TEST(KeyDecoderTerminfo, EveryEntrysKeysDecodeTheSameHoweverTheyAreCut) {
    const Survey& s = survey();
    ASSERT_EQ(s.failure, "");
    for (const Outcome& outcome : s.outcomes) EXPECT_EQ(outcome.splitProblem, "") << where(outcome);
}

// The modern families decode every key whose bytes do not clash. Prints the figures: of the entries
// with any of these keys, those whose every key decodes right, of all, of the modern families, and of
// the entries without a clash (whose failing keys are sequences nothing else claims).
TEST(KeyDecoderTerminfo, ModernFamiliesDecodeEveryKeyThatDoesNotClash) {
    const Survey& s = survey();
    ASSERT_EQ(s.failure, "");
    std::map<const Entry*, bool> allRight, clashFree;
    for (const Entry& entry : s.entries) allRight[&entry] = clashFree[&entry] = true;
    for (const Outcome& outcome : s.outcomes) {
        if (right(outcome)) continue;
        allRight[outcome.entry] = false;
        const std::string reason = clash(outcome.bytes);
        if (modernFamily(outcome.entry->name)) {
            if (reason.empty()) ADD_FAILURE() << where(outcome) << ", and these bytes are no other key";
            const auto named = namedClashes().find(sevenBit(outcome.bytes));
            if (named != namedClashes().end()) {
                EXPECT_EQ(outcome.whole, named->second.gives) << where(outcome) << ": " << named->second.why;
            }
        }
        // For the figures, bytes that entries send for different keys clash too.
        if (!reason.empty() || s.keyNames.at(sevenBit(outcome.bytes)).size() > 1)
            clashFree[outcome.entry] = false;
    }
    struct Figure {
        int entries = 0, right = 0;
        std::string text() const {
            std::ostringstream out;
            out << right << " of " << entries << " (" << std::fixed << std::setprecision(1)
                << (entries ? 100.0 * right / entries : 0.0) << "%)";
            return out.str();
        }
    } all, modern, withoutClash;
    int keyless = 0;  // building blocks, printers, dumb terminals: no key to decode
    for (const Entry& entry : s.entries) {
        if (entry.values.empty()) {
            ++keyless;
            continue;
        }
        for (Figure* figure : {&all, modernFamily(entry.name) ? &modern : nullptr,
                               clashFree[&entry] ? &withoutClash : nullptr}) {
            if (figure == nullptr) continue;
            ++figure->entries;
            figure->right += allRight[&entry];
        }
    }
    std::cout << "terminfo entries whose every key decodes right: " << all.text() << " of all, "
              << modern.text() << " of the modern families, " << withoutClash.text()
              << " of the entries without a clash (" << keyless
              << " entries without any of these keys left out)\n";
}

}  // namespace
}  // namespace quorin::test
