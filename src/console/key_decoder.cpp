#include "console/key_decoder.h"

#include <algorithm>
#include <optional>

#include "console/cp437.h"
#include "console/keys.h"

namespace quorin {

namespace {

constexpr char kEscByte = '\x1b';

// xterm's modifier parameter is 1 + these bits.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;

struct Sequence {
    std::string_view bytes;  // without modifiers; the modified forms are reduced to these
    int scanCode;            // 0 for a key that gives a character
    char character = 0;
    int modifiers = 0;  // modifiers the sequence itself implies (rxvt's lower-case arrows)
};

// Sequences without modifiers, by the terminals that send them. Modified forms (ESC [ 1 ; 5 A,
// ESC [ 15 ; 2 ~, ESC O 2 P, rxvt's ESC [ 11 ^) are reduced to these before the lookup. The 8-bit
// CSI (0x9B) and SS3 (0x8F) of xterm-8bit and vt220-8bit stand for ESC [ and ESC O.
//
// Some terminals send for a key bytes that are already another key here; those keep the meaning
// below, because the key they already have is the one today's terminals send:
// - ESC + a letter or digit is Alt+that key: HP's F1-F8 (ESC p to ESC w), the VT52's F1-F3 and
//   cursor keys (ESC P, ESC Q, ESC R, ESC A to ESC D), screen2's keys; ESC + another byte is Esc
//   and then that byte's key (the VT52's keypad, ESC ? t).
// - A control byte is its own key: LF (cursor down on old terminals) is Enter, BS (cursor left) and
//   DEL (the Delete key of some entries) are Backspace, NUL (PC-style NUL + scan code) Ctrl-Space.
// - SS3 M, X and j to y are the numeric keypad in application mode: the VT100's F5-F10 (SS3 t to
//   x, SS3 l) and the F9 of putty-vt100, xtermc and xtermm (SS3 X) stay keypad keys.
// - ESC [ G is keypad 5 of the Linux console, and ESC [ I a focus report (dropped): the FreeBSD
//   console's PgDn and PgUp.
// - ESC [ M to ESC [ V are the FreeBSD console's F1-F10, though ESC [ U and ESC [ V are PgDn and
//   PgUp to xtermc, xtermm and older terminals (AT&T, QNX, Wyse 370, Mach, Minix), and ESC [ P is
//   Delete to aixterm and many old ones; ESC [ L (FreeBSD Insert) and ESC [ Y (xtermc's End, Home
//   elsewhere) stay unknown, being other keys to other terminals.
// - ESC [ 17 ~ to ESC [ 21 ~ are F6-F10, which the VT420 and VT500 entries call F5-F9.
// - ESC [ O is the FreeBSD F3, and ESC [ O H, ESC [ O F terminology's Home and End, so v3220's
//   F6-F9 (ESC [ O P to S) arrive as F3 and a letter.
constexpr Sequence kSequences[] = {
    // Cursor keys in normal mode: xterm, VTE, konsole, rxvt, tmux, GNU screen, the Linux console.
    {"\x1b[A", scan::CursorUp}, {"\x1b[B", scan::CursorDown},
    {"\x1b[C", scan::CursorRight}, {"\x1b[D", scan::CursorLeft},
    {"\x1b[H", scan::Home}, {"\x1b[F", scan::End}, {"\x1b[E", 76},  // 76: keypad 5
    {"\x1b[G", 76},  // keypad 5 on the Linux console and old konsole

    // Cursor keys in application mode (DECCKM) and F1-F4 as SS3: xterm, VTE, konsole, tmux, screen.
    {"\x1bOA", scan::CursorUp}, {"\x1bOB", scan::CursorDown},
    {"\x1bOC", scan::CursorRight}, {"\x1bOD", scan::CursorLeft},
    {"\x1bOH", scan::Home}, {"\x1bOF", scan::End}, {"\x1bOE", 76},
    {"\x1bOP", scan::F1}, {"\x1bOQ", scan::F1 + 1}, {"\x1bOR", scan::F1 + 2}, {"\x1bOS", scan::F1 + 3},
    // F5-F10 of the VT100 modes of PuTTY (putty-vt100) and xterm (xtermc, xtermm) go on with SS3 T
    // to Y; SS3 X stays the keypad's "=", so their F9 is "=".
    {"\x1bOT", scan::F1 + 4}, {"\x1bOU", scan::F1 + 5}, {"\x1bOV", scan::F1 + 6},
    {"\x1bOW", scan::F1 + 7}, {"\x1bOY", scan::F10},

    // The editing keys as VT220 numbers: everyone. 1 and 4 (Home, End) from the Linux console,
    // tmux and screen; 7 and 8 from rxvt/urxvt.
    {"\x1b[1~", scan::Home}, {"\x1b[2~", scan::Insert}, {"\x1b[3~", scan::Delete},
    {"\x1b[4~", scan::End}, {"\x1b[5~", scan::PageUp}, {"\x1b[6~", scan::PageDown},
    {"\x1b[7~", scan::Home}, {"\x1b[8~", scan::End},

    // Function keys as VT220 numbers: F1-F4 from rxvt/urxvt and old xterm, F5-F12 from everyone.
    {"\x1b[11~", scan::F1}, {"\x1b[12~", scan::F1 + 1}, {"\x1b[13~", scan::F1 + 2},
    {"\x1b[14~", scan::F1 + 3}, {"\x1b[15~", scan::F1 + 4}, {"\x1b[17~", scan::F1 + 5},
    {"\x1b[18~", scan::F1 + 6}, {"\x1b[19~", scan::F1 + 7}, {"\x1b[20~", scan::F1 + 8},
    {"\x1b[21~", scan::F10}, {"\x1b[23~", 133}, {"\x1b[24~", 134},  // F11, F12

    // rxvt/urxvt's Shift-F3 to Shift-F10 (its Shift-F1 and Shift-F2 equal F11 and F12); the Linux
    // console sends the same numbers for Shift-F1 to Shift-F8, which still arrive as extended keys.
    {"\x1b[25~", 86}, {"\x1b[26~", 87}, {"\x1b[28~", 88}, {"\x1b[29~", 89},
    {"\x1b[31~", 90}, {"\x1b[32~", 91}, {"\x1b[33~", 92}, {"\x1b[34~", 93},

    // The Linux virtual console's F1-F5.
    {"\x1b[[A", scan::F1}, {"\x1b[[B", scan::F1 + 1}, {"\x1b[[C", scan::F1 + 2},
    {"\x1b[[D", scan::F1 + 3}, {"\x1b[[E", scan::F1 + 4},

    // The FreeBSD console (cons25) and the SCO modes of xterm and PuTTY: F1-F10 as bare CSI M to V.
    // ESC [ M also starts a mouse report, but the viewer never asks for those.
    {"\x1b[M", scan::F1}, {"\x1b[N", scan::F1 + 1}, {"\x1b[O", scan::F1 + 2},
    {"\x1b[P", scan::F1 + 3}, {"\x1b[Q", scan::F1 + 4}, {"\x1b[R", scan::F1 + 5},
    {"\x1b[S", scan::F1 + 6}, {"\x1b[T", scan::F1 + 7}, {"\x1b[U", scan::F1 + 8},
    {"\x1b[V", scan::F10},

    // terminology 1.0: Home and End.
    {"\x1b[OH", scan::Home}, {"\x1b[OF", scan::End},

    // Sun function keys (xterm-sun): CSI number z, F1-F10 as 224 to 233, and the editing keys.
    {"\x1b[224z", scan::F1}, {"\x1b[225z", scan::F1 + 1}, {"\x1b[226z", scan::F1 + 2},
    {"\x1b[227z", scan::F1 + 3}, {"\x1b[228z", scan::F1 + 4}, {"\x1b[229z", scan::F1 + 5},
    {"\x1b[230z", scan::F1 + 6}, {"\x1b[231z", scan::F1 + 7}, {"\x1b[232z", scan::F1 + 8},
    {"\x1b[233z", scan::F10}, {"\x1b[214z", scan::Home}, {"\x1b[220z", scan::End},
    {"\x1b[216z", scan::PageUp}, {"\x1b[222z", scan::PageDown}, {"\x1b[2z", scan::Insert},
    {"\x1b[3z", scan::Delete},

    // rxvt/urxvt: Shift+cursor as lower-case CSI, Ctrl+cursor as lower-case SS3.
    {"\x1b[a", scan::CursorUp, 0, kShift}, {"\x1b[b", scan::CursorDown, 0, kShift},
    {"\x1b[c", scan::CursorRight, 0, kShift}, {"\x1b[d", scan::CursorLeft, 0, kShift},
    {"\x1bOa", scan::CursorUp, 0, kCtrl}, {"\x1bOb", scan::CursorDown, 0, kCtrl},
    {"\x1bOc", scan::CursorRight, 0, kCtrl}, {"\x1bOd", scan::CursorLeft, 0, kCtrl},

    // Shift-Tab: everyone.
    {"\x1b[Z", 15},

    // The numeric keypad in application mode: xterm, VTE, konsole, rxvt.
    {"\x1bOM", 0, '\r'}, {"\x1bOj", 0, '*'}, {"\x1bOk", 0, '+'}, {"\x1bOl", 0, ','},
    {"\x1bOm", 0, '-'}, {"\x1bOn", 0, '.'}, {"\x1bOo", 0, '/'}, {"\x1bOX", 0, '='},
    {"\x1bOp", 0, '0'}, {"\x1bOq", 0, '1'}, {"\x1bOr", 0, '2'}, {"\x1bOs", 0, '3'},
    {"\x1bOt", 0, '4'}, {"\x1bOu", 0, '5'}, {"\x1bOv", 0, '6'}, {"\x1bOw", 0, '7'},
    {"\x1bOx", 0, '8'}, {"\x1bOy", 0, '9'},
};

// The PC scan codes of the cursor and editing keys with Ctrl and with Alt (Shift leaves them alone).
struct ModifiedScan {
    int plain, ctrl, alt;
};
constexpr ModifiedScan kModifiedScans[] = {
    {scan::Home, 119, 151},     {scan::CursorUp, 141, 152},   {scan::PageUp, 132, 153},
    {scan::CursorLeft, 115, 155}, {76, 143, 76},             {scan::CursorRight, 116, 157},
    {scan::End, 117, 159},      {scan::CursorDown, 145, 160}, {scan::PageDown, 118, 161},
    {scan::Insert, 146, 162},   {scan::Delete, 147, 163},
};

// Alt+letter and Alt+digit: the scan code of the key's position on the PC keyboard.
constexpr std::string_view kLetterRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr int kLetterRowScans[] = {16, 30, 44};
constexpr int kAltDigitScans[] = {129, 120, 121, 122, 123, 124, 125, 126, 127, 128};  // Alt-0 .. Alt-9

// The scan code of a key under xterm-style modifier bits; Alt wins over Ctrl, Ctrl over Shift.
int modifiedScan(int scanCode, int modifiers) {
    const bool alt = modifiers & (kAlt | kMeta), ctrl = modifiers & kCtrl, shift = modifiers & kShift;
    if (scanCode >= scan::F1 && scanCode <= scan::F10) {
        if (alt) return scanCode + 45;    // Alt-F1 104
        if (ctrl) return scanCode + 35;   // Ctrl-F1 94
        if (shift) return scanCode + 25;  // Shift-F1 84
        return scanCode;
    }
    if (scanCode == 133 || scanCode == 134) {  // F11, F12
        if (alt) return scanCode + 6;
        if (ctrl) return scanCode + 4;
        if (shift) return scanCode + 2;
        return scanCode;
    }
    for (const ModifiedScan& key : kModifiedScans)
        if (key.plain == scanCode) return alt ? key.alt : ctrl ? key.ctrl : scanCode;
    return scanCode;
}

// The table in byte order, for a lookup by halving (a key costs a few comparisons, not a hundred).
// The sort is stable and the first of equal entries is found, so the table's order still decides.
const std::vector<const Sequence*>& sequencesInByteOrder() {
    static const std::vector<const Sequence*> sorted = [] {
        std::vector<const Sequence*> entries;
        for (const Sequence& sequence : kSequences) entries.push_back(&sequence);
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Sequence* a, const Sequence* b) { return a->bytes < b->bytes; });
        return entries;
    }();
    return sorted;
}

std::optional<KeyEvent> lookUp(std::string_view bytes, int modifiers) {
    const auto& sorted = sequencesInByteOrder();
    const auto found = std::lower_bound(sorted.begin(), sorted.end(), bytes,
                                        [](const Sequence* entry, std::string_view key) { return entry->bytes < key; });
    if (found == sorted.end() || (*found)->bytes != bytes) return std::nullopt;
    const Sequence& sequence = **found;
    if (sequence.scanCode == 0) return KeyEvent{KeyEventKind::Key, std::string(1, sequence.character)};
    return KeyEvent{KeyEventKind::Key, extendedKey(modifiedScan(sequence.scanCode, modifiers | sequence.modifiers))};
}

// The outcome of looking at the front of the pending bytes. A step that needs more may already make a
// key if nothing more comes (a lone Esc): `consumed` and `event` say which; without an event, what
// waits is dropped when the input falls quiet.
struct Step {
    bool needMore = false;
    std::size_t consumed = 0;
    std::optional<KeyEvent> event;  // none: the bytes were swallowed
    DroppedTail dropping = DroppedTail::None;  // the rest of a sequence too long, still to come
};

Step needMore() { return Step{true, 0, std::nullopt}; }
Step needMoreOr(Step ifQuiet) { return Step{true, ifQuiet.consumed, std::move(ifQuiet.event)}; }
Step swallow(std::size_t consumed) { return Step{false, consumed, std::nullopt}; }
Step swallowAndDrop(std::size_t consumed, DroppedTail tail) { return Step{false, consumed, std::nullopt, tail}; }
Step key(std::size_t consumed, std::string text) {
    return Step{false, consumed, KeyEvent{KeyEventKind::Key, std::move(text)}};
}

// The bytes of a control sequence (ECMA-48): parameters, then intermediates, then the final byte.
// rxvt ends its modified editing and function keys with ^ (Ctrl), $ (Shift) or @ (Ctrl+Shift) instead
// of ~; '$' is an intermediate byte in ECMA-48, but no terminal sends one in a key, so it is final here.
bool isParameterByte(char c) { return c >= 0x30 && c <= 0x3F; }
bool isIntermediateByte(char c) { return c >= 0x20 && c <= 0x2F && c != '$'; }
bool endsControlSequence(char c) { return c == '$' || (c >= 0x40 && c <= 0x7E); }
// An SS3 sequence: an optional modifier of digits and ';', then the final byte.
bool isSingleShiftDigit(char c) { return (c >= '0' && c <= '9') || c == ';'; }
bool endsSingleShift(char c) { return c >= 0x40 && c <= 0x7E; }

// A sequence whose parameters or intermediates run to `end` without ending soon enough to be a key: it
// is dropped through its final byte, or up to a byte that breaks it off, which stays a key of its own.
// Cut off by the reads, what it has so far goes now and the rest as it comes (see dropTail), so the
// pending bytes stay bounded and no part of it passes for typed keys.
Step noise(std::string_view in, std::size_t end, DroppedTail tailThere, bool (*ends)(char)) {
    if (end == in.size()) return swallowAndDrop(end, tailThere);
    return swallow(ends(in[end]) ? end + 1 : end);
}

// Drops what `in` brings of a sequence that was too long; gives how many bytes that is, and stops the
// dropping where noise() would have stopped had the sequence come in one read.
std::size_t dropTail(DroppedTail& tail, std::string_view in) {
    std::size_t i = 0;
    if (tail == DroppedTail::SingleShiftDigits) {
        while (i < in.size() && isSingleShiftDigit(in[i])) ++i;
        if (i == in.size()) return i;
        tail = DroppedTail::None;
        return endsSingleShift(in[i]) ? i + 1 : i;
    }
    if (tail == DroppedTail::Parameters) {
        while (i < in.size() && isParameterByte(in[i])) ++i;
        if (i == in.size()) return i;
        tail = DroppedTail::Intermediates;
    }
    while (i < in.size() && isIntermediateByte(in[i])) ++i;
    if (i == in.size()) return i;
    tail = DroppedTail::None;
    return endsControlSequence(in[i]) ? i + 1 : i;
}

// Splits "1;5" into numbers; false for anything else (private markers, sub-parameters).
bool parseParameters(std::string_view text, std::vector<int>& numbers) {
    numbers.clear();
    if (text.empty()) return true;
    int value = 0;
    bool digits = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (value > 9999) return false;
            digits = true;
        } else if (c == ';') {
            numbers.push_back(digits ? value : 1);
            value = 0;
            digits = false;
        } else {
            return false;
        }
    }
    numbers.push_back(digits ? value : 1);
    return true;
}

// A modifier parameter of xterm (1 + bits) as bits; 0 when absent or out of range.
int modifierBits(const std::vector<int>& numbers, std::size_t index) {
    if (numbers.size() <= index || numbers[index] < 1 || numbers[index] > 16) return 0;
    return numbers[index] - 1;
}

// ESC [ (or ESC ESC [ for Alt, or the 8-bit CSI) up to `start`: the Linux console's ESC [ [ x, then
// parameters, intermediates and a final byte.
Step controlSequence(std::string_view in, std::size_t start, int modifiers) {
    if (in.size() <= start) return needMore();
    if (in[start] == '[') {
        if (in.size() <= start + 1) return needMore();
        const std::string bytes = std::string("\x1b[[") + in[start + 1];
        const auto event = lookUp(bytes, modifiers);
        return Step{false, start + 2, event};
    }
    std::size_t end = start;
    while (end < in.size() && isParameterByte(in[end])) ++end;
    const std::size_t parametersEnd = end;
    while (end < in.size() && isIntermediateByte(in[end])) ++end;
    if (end >= kLongestKeySequence)
        return noise(in, end, parametersEnd == end ? DroppedTail::Parameters : DroppedTail::Intermediates,
                     endsControlSequence);
    if (end >= in.size()) return needMore();
    const auto final = static_cast<unsigned char>(in[end]);
    if (!endsControlSequence(in[end])) return swallow(end);  // broken off: drop it
    const std::size_t consumed = end + 1;

    std::vector<int> numbers;
    const std::string_view parameters = in.substr(start, end - start);
    if (!parseParameters(parameters, numbers)) return swallow(consumed);

    if (final == '~' || final == '^' || final == '$' || final == '@') {
        if (numbers.empty()) return swallow(consumed);
        int bits = modifiers | modifierBits(numbers, 1);
        if (final == '^') bits |= kCtrl;
        if (final == '$') bits |= kShift;
        if (final == '@') bits |= kCtrl | kShift;
        return Step{false, consumed, lookUp("\x1b[" + std::to_string(numbers[0]) + "~", bits)};
    }
    if (final == 'z') {  // Sun
        if (numbers.empty()) return swallow(consumed);
        return Step{false, consumed,
                    lookUp("\x1b[" + std::to_string(numbers[0]) + "z", modifiers | modifierBits(numbers, 1))};
    }
    if (final == 'O' && numbers.empty()) {
        // The FreeBSD F3, unless terminology's H or F follows at once.
        const Step f3{false, consumed, lookUp("\x1b[O", modifiers)};
        if (in.size() <= consumed) return needMoreOr(f3);
        if (in[consumed] != 'H' && in[consumed] != 'F') return f3;
        return Step{false, consumed + 1, lookUp(std::string("\x1b[O") + in[consumed], modifiers)};
    }
    // A letter: bare, or xterm's "1;m" form. xterm sends modified F1-F4 as CSI 1;m P..S, the
    // modified form of their SS3 sequences, so the SS3 table answers for those; the FreeBSD
    // console's bare M to V have no modified form.
    if (numbers.size() > 2 || (numbers.size() >= 1 && numbers[0] != 1)) return swallow(consumed);
    const int bits = modifiers | modifierBits(numbers, 1);
    if (!numbers.empty() && final >= 'P' && final <= 'S')
        return Step{false, consumed, lookUp(std::string("\x1bO") + static_cast<char>(final), bits)};
    if (!numbers.empty() && final >= 'M' && final <= 'V') return swallow(consumed);
    return Step{false, consumed, lookUp(std::string("\x1b[") + static_cast<char>(final), bits)};
}

// ESC O (or ESC ESC O, or the 8-bit SS3) up to `start`: an optional modifier ("ESC O 2 P" from
// konsole and old xterm, "ESC O 1;2 P" from some others), then the final byte.
Step singleShift(std::string_view in, std::size_t start, int modifiers) {
    std::size_t end = start;
    while (end < in.size() && isSingleShiftDigit(in[end])) ++end;
    if (end >= kLongestKeySequence) return noise(in, end, DroppedTail::SingleShiftDigits, endsSingleShift);
    if (end >= in.size()) return needMore();
    const auto final = static_cast<unsigned char>(in[end]);
    if (!endsSingleShift(in[end])) return swallow(end);
    std::vector<int> numbers;
    if (!parseParameters(in.substr(start, end - start), numbers) || numbers.size() > 2)
        return swallow(end + 1);
    const int bits = modifiers | modifierBits(numbers, numbers.size() == 2 ? 1 : 0);
    return Step{false, end + 1, lookUp(std::string("\x1bO") + static_cast<char>(final), bits)};
}

Step escapeSequence(std::string_view in) {
    if (in.size() < 2) return needMoreOr(key(1, kEsc));
    const char next = in[1];
    if (next == '[') return controlSequence(in, 2, 0);
    if (next == 'O') return singleShift(in, 2, 0);
    if (next == kEscByte) {
        // rxvt/urxvt send Alt+key as ESC before the key's own sequence; cut off, the first ESC is
        // still the Esc key.
        if (in.size() < 3) return needMoreOr(key(1, kEsc));
        Step step = in[2] == '[' ? controlSequence(in, 3, kAlt)
                  : in[2] == 'O' ? singleShift(in, 3, kAlt)
                                 : key(1, kEsc);
        if (step.needMore && !step.event) return needMoreOr(key(1, kEsc));
        return step;
    }
    // Alt+letter or Alt+digit as ESC + the character (xterm's metaSendsEscape, VTE, konsole, tmux).
    if (next >= '0' && next <= '9') return key(2, extendedKey(kAltDigitScans[next - '0']));
    const char lower = (next >= 'A' && next <= 'Z') ? static_cast<char>(next - 'A' + 'a') : next;
    for (std::size_t row = 0; row < 3; ++row) {
        const std::size_t position = kLetterRows[row].find(lower);
        if (lower >= 'a' && lower <= 'z' && position != std::string_view::npos)
            return key(2, extendedKey(kLetterRowScans[row] + static_cast<int>(position)));
    }
    return key(1, kEsc);  // an Esc typed just before another key
}

// A UTF-8 character: its code page 437 byte, or nothing.
Step utf8Character(std::string_view in) {
    const auto lead = static_cast<unsigned char>(in[0]);
    const std::size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0) return swallow(1);
    if (in.size() < length) {
        for (std::size_t i = 1; i < in.size(); ++i)
            if ((in[i] & 0xC0) != 0x80) return swallow(i);
        return needMore();
    }
    const Cp437Conversion converted = cp437FromUtf8(in.substr(0, length));
    if (!converted.ok) {
        for (std::size_t i = 1; i < length; ++i)
            if ((in[i] & 0xC0) != 0x80) return swallow(i);
        return swallow(length);
    }
    // The glyphs of codes 1 to 31 and 127 (♥ is 3, ← is 27, ♪ is 13) must not pass for Ctrl-C, Esc,
    // Enter or Backspace; no field takes them, so they are dropped.
    const auto code = static_cast<unsigned char>(converted.bytes[0]);
    if (code < 32 || code == 127) return swallow(length);
    return key(length, converted.bytes);
}

Step decodeOne(std::string_view in) {
    const auto byte = static_cast<unsigned char>(in[0]);
    switch (byte) {
        case 0x1b:
            return escapeSequence(in);
        // 8-bit CSI and SS3 (xterm-8bit, vt220-8bit): never the first byte of a UTF-8 character.
        case 0x9b:
            return controlSequence(in, 1, 0);
        case 0x8f:
            return singleShift(in, 1, 0);
        case 3:
            return Step{false, 1, KeyEvent{KeyEventKind::Break, ""}};
        case 26:
            return Step{false, 1, KeyEvent{KeyEventKind::Suspend, ""}};
        case 127:
        case 8:
            return key(1, kBackspace);
        case 10:
        case 13:
            return key(1, kEnter);
        case 0:
            return key(1, extendedKey(3));  // Ctrl-@ (Ctrl-Space): the PC's 0, 3
        default:
            if (byte >= 0x80) return utf8Character(in);
            return key(1, std::string(1, static_cast<char>(byte)));
    }
}

}  // namespace

std::vector<KeyEvent> decodeKeys(KeyDecoder& decoder, std::string_view bytes, int quietMilliseconds) {
    const bool quiet = bytes.empty() && quietMilliseconds >= kEscapeTimeoutMilliseconds;
    // The rest of a sequence too long to be a key: nothing is pending meanwhile.
    if (decoder.dropping != DroppedTail::None) bytes.remove_prefix(dropTail(decoder.dropping, bytes));
    // Read straight from `bytes` when nothing waits; only an unfinished key's bytes are kept.
    const bool joined = !decoder.pending.empty();
    if (joined) decoder.pending.append(bytes);
    std::string_view rest = joined ? std::string_view(decoder.pending) : bytes;
    std::vector<KeyEvent> events;
    events.reserve(rest.size());  // every key takes at least a byte
    while (!rest.empty()) {
        Step step = decodeOne(rest);
        if (step.needMore) {
            if (!quiet) break;
            // Quiet long enough: what waits is the key it already makes (a lone Esc, or the first
            // of two), or it was cut off and is dropped: a lone UTF-8 lead byte is never Esc.
            step = step.event ? Step{false, step.consumed, std::move(step.event)} : swallow(rest.size());
        }
        if (step.event) events.push_back(std::move(*step.event));
        decoder.dropping = step.dropping;
        rest.remove_prefix(step.consumed);
    }
    if (joined)
        decoder.pending.erase(0, decoder.pending.size() - rest.size());
    else
        decoder.pending.assign(rest);
    // A sequence being dropped ends when the input falls quiet, as one cut off short does.
    if (quiet) decoder.dropping = DroppedTail::None;
    return events;
}

}  // namespace quorin
