/*
 * Feeds raw terminal bytes to decodeKeys and compares the KeyEvents that come back with the
 * expected ones. Time is simulated: the third argument is the quiet time in milliseconds, so an
 * empty read with a number plays the part of a pause and no test has to sleep. A KeyDecoder
 * carries unfinished bytes from one call to the next, which is why the cases start with a fresh
 * one and why the order of calls within a test matters. One table of sequences serves three tests:
 * read whole, read byte by byte, and mixed at random with stray bytes. The remaining tests cover
 * what the table cannot: timeouts, overlong sequences and broken ones.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/keys.h"

namespace quorin {

// Failures name keys ("F10", "Esc", "'a'", "ext 152") rather than bytes.
void PrintTo(const KeyEvent& event, std::ostream* out) {
    // GoogleTest finds this overload by argument-dependent lookup, so it has to stay outside the
    // unnamed namespace. The kind is tested before the text because Break and Suspend events have
    // an empty text and would otherwise end up as a bare "bytes".
    if (event.kind == KeyEventKind::Break) *out << "Break";
    else if (event.kind == KeyEventKind::Suspend) *out << "Suspend";
    else if (event.text.size() == 2 && event.text[0] == 0) {
        // Where char is signed, scan code 152 would come out as -104 without the cast.
        const int scanCode = static_cast<unsigned char>(event.text[1]);
        // Scan codes 59 to 68 are F1 to F10: 59 - 58 = 1 and 68 - 58 = 10. F11 and F12 lie outside
        // this run, at 133 and 134, and so print as "ext 133" and "ext 134".
        if (scanCode >= 59 && scanCode <= 68) *out << "F" << scanCode - 58;
        else *out << "ext " << scanCode;
    } else if (event.text == "\x1b") *out << "Esc";
    else if (event.text == "\r") *out << "Enter";
    else if (event.text.size() == 1 && event.text[0] >= 32 && event.text[0] < 127) *out << "'" << event.text << "'";
    else {
        *out << "bytes";
        // Reading through unsigned char keeps code page characters positive: the e acute, 0x82,
        // prints as "bytes 130".
        for (unsigned char byte : event.text) *out << " " << int(byte);
    }
}

namespace {

// Builds ordinary keys only; the tests write Break and Suspend events out in full, with an empty
// text.
KeyEvent keyOf(const std::string& text) { return KeyEvent{KeyEventKind::Key, text}; }
// For keys without a character of their own. Their text is two bytes, a zero and then the scan
// code, so a comparison also checks the leading zero.
KeyEvent ext(int scanCode) { return keyOf(extendedKey(scanCode)); }
// Used for F1 to F10. The table gives F11, F12 and function keys with a modifier by scan code
// through ext instead.
KeyEvent functionKeyEvent(int n) { return keyOf(functionKey(n)); }

// One input with its result. Besides the terminal table, the timeout test and the long sequence
// test fill their own arrays with it.
struct Case {
    // Shown through SCOPED_TRACE, so a failure inside a loop tells which sequence it was.
    const char* name;
    // A std::string rather than a char pointer, because the Ctrl-Space input is a single zero
    // byte, which a plain literal would turn into an empty string.
    std::string bytes;
    std::vector<KeyEvent> expected;  // empty: swallowed
};

// Real terminals' byte sequences, each followed by an 'a' to show it is consumed exactly.
const std::vector<Case>& terminalCases() {
    // Built on the first call and then shared by reference. Literals such as "\x9b" "11~" are
    // written in two parts because a hex escape takes in every hex digit after it, so "\x9b11"
    // would be read as one oversized character. Some terminals send the same bytes for different
    // keys: ESC [ 25 ~ is listed as Shift-F1 on Linux and Shift-F3 on rxvt, and both must expect
    // 86, since the decoder sees bytes and not the terminal's name.
    static const std::vector<Case> cases = {
        // xterm, VTE, konsole, tmux, GNU screen
        {"xterm F1", "\x1bOP", {functionKeyEvent(1)}},
        {"xterm F4", "\x1bOS", {functionKeyEvent(4)}},
        {"xterm F5", "\x1b[15~", {functionKeyEvent(5)}},
        {"xterm F6", "\x1b[17~", {functionKeyEvent(6)}},
        {"xterm F10", "\x1b[21~", {functionKeyEvent(10)}},
        {"xterm F11", "\x1b[23~", {ext(133)}},
        {"xterm F12", "\x1b[24~", {ext(134)}},
        {"xterm Up", "\x1b[A", {ext(scan::CursorUp)}},
        {"xterm Down", "\x1b[B", {ext(scan::CursorDown)}},
        {"xterm Right", "\x1b[C", {ext(scan::CursorRight)}},
        {"xterm Left", "\x1b[D", {ext(scan::CursorLeft)}},
        {"xterm application Up", "\x1bOA", {ext(scan::CursorUp)}},
        {"xterm application Left", "\x1bOD", {ext(scan::CursorLeft)}},
        {"xterm Home", "\x1b[H", {ext(scan::Home)}},
        {"xterm End", "\x1b[F", {ext(scan::End)}},
        {"xterm application Home", "\x1bOH", {ext(scan::Home)}},
        {"xterm application End", "\x1bOF", {ext(scan::End)}},
        {"xterm keypad 5", "\x1b[E", {ext(76)}},
        {"xterm Insert", "\x1b[2~", {ext(scan::Insert)}},
        {"xterm Delete", "\x1b[3~", {ext(scan::Delete)}},
        {"xterm PgUp", "\x1b[5~", {ext(scan::PageUp)}},
        {"xterm PgDn", "\x1b[6~", {ext(scan::PageDown)}},
        {"xterm Shift-F1", "\x1b[1;2P", {ext(84)}},
        {"xterm Ctrl-F1", "\x1b[1;5P", {ext(94)}},
        {"xterm Alt-F1", "\x1b[1;3P", {ext(104)}},
        {"xterm Shift-F3", "\x1b[1;2R", {ext(86)}},
        {"xterm Ctrl-F5", "\x1b[15;5~", {ext(98)}},
        {"xterm Shift-F10", "\x1b[21;2~", {ext(93)}},
        {"xterm Alt-F10", "\x1b[21;3~", {ext(113)}},
        {"xterm Ctrl-Alt-F2", "\x1b[1;7Q", {ext(105)}},
        {"xterm Ctrl-F12", "\x1b[24;5~", {ext(138)}},
        {"xterm Shift-Up", "\x1b[1;2A", {ext(scan::CursorUp)}},
        {"xterm Ctrl-Left", "\x1b[1;5D", {ext(115)}},
        {"xterm Ctrl-Right", "\x1b[1;5C", {ext(116)}},
        {"xterm Alt-Up", "\x1b[1;3A", {ext(152)}},
        {"xterm Ctrl-Home", "\x1b[1;5H", {ext(119)}},
        {"xterm Ctrl-Delete", "\x1b[3;5~", {ext(147)}},
        {"xterm Alt-PgDn", "\x1b[6;3~", {ext(161)}},
        {"xterm Shift-Tab", "\x1b[Z", {ext(15)}},
        {"xterm keypad Enter", "\x1bOM", {keyOf(kEnter)}},
        {"xterm keypad 0", "\x1bOp", {keyOf("0")}},
        {"xterm keypad minus", "\x1bOm", {keyOf("-")}},
        {"konsole old Shift-F1", "\x1bO2P", {ext(84)}},
        {"konsole old Ctrl-F2", "\x1bO5Q", {ext(95)}},
        {"SS3 with 1;m", "\x1bO1;2S", {ext(87)}},
        // Linux virtual console
        {"linux F1", "\x1b[[A", {functionKeyEvent(1)}},
        {"linux F3", "\x1b[[C", {functionKeyEvent(3)}},
        {"linux F5", "\x1b[[E", {functionKeyEvent(5)}},
        {"linux F6", "\x1b[17~", {functionKeyEvent(6)}},
        {"linux Home", "\x1b[1~", {ext(scan::Home)}},
        {"linux End", "\x1b[4~", {ext(scan::End)}},
        {"linux keypad 5", "\x1b[G", {ext(76)}},
        {"linux Shift-F1", "\x1b[25~", {ext(86)}},
        {"linux unknown ESC [ [ x", "\x1b[[Z", {}},
        // rxvt / urxvt
        {"rxvt F1", "\x1b[11~", {functionKeyEvent(1)}},
        {"rxvt F4", "\x1b[14~", {functionKeyEvent(4)}},
        {"rxvt Home", "\x1b[7~", {ext(scan::Home)}},
        {"rxvt End", "\x1b[8~", {ext(scan::End)}},
        {"rxvt Shift-F3", "\x1b[25~", {ext(86)}},
        {"rxvt Shift-F10", "\x1b[34~", {ext(93)}},
        {"rxvt Ctrl-F1", "\x1b[11^", {ext(94)}},
        {"rxvt Ctrl-Shift-F1", "\x1b[11@", {ext(94)}},
        {"rxvt Shift-F11", "\x1b[23$", {ext(135)}},
        {"rxvt Shift-Insert", "\x1b[2$", {ext(scan::Insert)}},
        {"rxvt Ctrl-Home", "\x1b[7^", {ext(119)}},
        {"rxvt Shift-Up", "\x1b[a", {ext(scan::CursorUp)}},
        {"rxvt Ctrl-Left", "\x1bOd", {ext(115)}},
        {"rxvt Alt-Up", "\x1b\x1b[A", {ext(152)}},
        {"rxvt Alt-F1", "\x1b\x1b[11~", {ext(104)}},
        {"rxvt Alt-Ctrl-Right", "\x1b\x1bOc", {ext(157)}},
        // FreeBSD console (cons25), xterm-sco, putty-sco
        {"cons25 F1", "\x1b[M", {functionKeyEvent(1)}},
        {"cons25 F3", "\x1b[O", {functionKeyEvent(3)}},
        {"cons25 F4", "\x1b[P", {functionKeyEvent(4)}},
        {"cons25 F10", "\x1b[V", {functionKeyEvent(10)}},
        {"cons25 Insert, unknown", "\x1b[L", {}},
        {"CSI M to V have no modified form", "\x1b[1;2M", {}},
        // Sun (xterm-sun)
        {"sun F1", "\x1b[224z", {functionKeyEvent(1)}},
        {"sun F10", "\x1b[233z", {functionKeyEvent(10)}},
        {"sun Home", "\x1b[214z", {ext(scan::Home)}},
        {"sun PgDn", "\x1b[222z", {ext(scan::PageDown)}},
        {"sun Delete", "\x1b[3z", {ext(scan::Delete)}},
        {"unknown Sun number", "\x1b[193z", {}},
        // 8-bit controls (xterm-8bit, vt220-8bit)
        {"8-bit F1", "\x9b" "11~", {functionKeyEvent(1)}},
        {"8-bit F10", "\x9b" "21~", {functionKeyEvent(10)}},
        {"8-bit Ctrl-F5", "\x9b" "15;5~", {ext(98)}},
        {"8-bit Home", "\x9b" "H", {ext(scan::Home)}},
        {"8-bit SS3 Up", "\x8f" "A", {ext(scan::CursorUp)}},
        {"8-bit SS3 F1", "\x8fP", {functionKeyEvent(1)}},
        {"8-bit Linux F1", "\x9b[A", {functionKeyEvent(1)}},
        {"8-bit unknown", "\x9b?1;2c", {}},
        {"box up-left, 0x9B inside", "\xE2\x95\x9B", {keyOf("\xBE")}},
        // VT100 modes of PuTTY and xterm (putty-vt100, xtermc, xtermm)
        {"putty-vt100 F5", "\x1bOT", {functionKeyEvent(5)}},
        {"putty-vt100 F8", "\x1bOW", {functionKeyEvent(8)}},
        {"putty-vt100 F10", "\x1bOY", {functionKeyEvent(10)}},
        {"putty-vt100 F9 stays keypad =", "\x1bOX", {keyOf("=")}},
        // terminology 1.0
        {"terminology Home", "\x1b[OH", {ext(scan::Home)}},
        {"terminology End", "\x1b[OF", {ext(scan::End)}},
        // tmux and GNU screen
        {"tmux Home", "\x1b[1~", {ext(scan::Home)}},
        {"tmux Ctrl-F5", "\x1b[15;5~", {ext(98)}},
        {"screen End", "\x1b[4~", {ext(scan::End)}},
        // Alt+key as ESC + the key
        {"Alt-x", "\x1bx", {ext(45)}},
        {"Alt-F", "\x1b" "F", {ext(33)}},
        {"Alt-q", "\x1bq", {ext(16)}},
        {"Alt-1", "\x1b" "1", {ext(120)}},
        {"Alt-0", "\x1b" "0", {ext(129)}},
        {"Esc then comma", "\x1b,", {keyOf(kEsc), keyOf(",")}},
        // Sequences nobody asked for, swallowed whole
        {"bracketed paste start", "\x1b[200~", {}},
        {"focus in", "\x1b[I", {}},
        {"modifyOtherKeys", "\x1b[27;5;9~", {}},
        {"device attributes reply", "\x1b[?1;2c", {}},
        {"unknown number", "\x1b[99~", {}},
        {"CSI u", "\x1b[97;5u", {}},
        {"unknown SS3", "\x1bOz", {}},
        {"colon sub-parameters", "\x1b[1:2A", {}},
        // Plain bytes and their normal forms
        {"Backspace as 127", "\x7f", {keyOf(kBackspace)}},
        {"Backspace as 8", "\b", {keyOf(kBackspace)}},
        {"Enter as 13", "\r", {keyOf(kEnter)}},
        {"Enter as 10", "\n", {keyOf(kEnter)}},
        {"Tab", "\t", {keyOf(kTab)}},
        {"Ctrl-A", "\x01", {keyOf("\x01")}},
        {"Ctrl-Space", std::string(1, '\0'), {ext(3)}},
        {"digit", "3", {keyOf("3")}},
        {"e acute", "\xC3\xA9", {keyOf("\x82")}},
        {"one half", "\xC2\xBD", {keyOf("\xAB")}},
        {"box corner", "\xE2\x95\x94", {keyOf("\xC9")}},
        {"euro, not in the code page", "\xE2\x82\xAC", {}},
        // Glyphs of control codes must not act as the keys of those codes
        {"heart, the glyph of 3", "\xE2\x99\xA5", {}},
        {"left arrow, the glyph of 27", "\xE2\x86\x90", {}},
        {"note, the glyph of 13", "\xE2\x99\xAA", {}},
        {"inverse bullet, the glyph of 8", "\xE2\x97\x98", {}},
        {"house, the glyph of 127", "\xE2\x8C\x82", {}},
        {"stray continuation byte", "\x80", {}},
        {"Ctrl-C", "\x03", {KeyEvent{KeyEventKind::Break, ""}}},
        {"Ctrl-Z", "\x1a", {KeyEvent{KeyEventKind::Suspend, ""}}},
    };
    // The scan codes for modified function keys run in tens: Shift-F1 is 84, Ctrl-F1 94 and Alt-F1
    // 104, so Shift-F10 is 84 + 9 = 93. With two modifiers one wins: Ctrl-Alt-F2 gives 105, the
    // Alt code, and Ctrl-Shift-F1 gives 94, the Ctrl code. New rows must keep to this.
    return cases;
}

TEST(KeyDecoder, RealTerminalSequencesInOneRead) {
    for (const Case& c : terminalCases()) {
        SCOPED_TRACE(c.name);
        KeyDecoder decoder;
        std::vector<KeyEvent> expected = c.expected;
        // The 'a' also limits what the table can hold: a lone Esc would join it and become Alt-a,
        // so that case is tested with the timeout instead.
        expected.push_back(keyOf("a"));
        EXPECT_EQ(decodeKeys(decoder, c.bytes + "a", 0), expected);
        // With the 'a' decoded, nothing may be left that a later pause could turn into a key.
        EXPECT_FALSE(keyDecoderWaiting(decoder));
    }
}

TEST(KeyDecoder, RealTerminalSequencesSplitIntoSingleBytes) {
    for (const Case& c : terminalCases()) {
        SCOPED_TRACE(c.name);
        KeyDecoder decoder;
        std::vector<KeyEvent> got;
        const std::string bytes = c.bytes + "a";
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // The gaps between the pieces stay under the Esc timeout, as they do over a slow link.
            for (KeyEvent& event : decodeKeys(decoder, "", 49)) got.push_back(event);
            // Each byte comes with no quiet time of its own, so the pause before it is the only
            // one the decoder sees. At 49 it is one millisecond short of expiring a pending ESC;
            // 50 would break every escape sequence in the table apart.
            for (KeyEvent& event : decodeKeys(decoder, bytes.substr(i, 1), 0)) got.push_back(event);
        }
        std::vector<KeyEvent> expected = c.expected;
        expected.push_back(keyOf("a"));
        EXPECT_EQ(got, expected);
    }
}

TEST(KeyDecoder, SeveralKeysInOneReadKeepTheirOrder) {
    KeyDecoder decoder;
    // Break stands in its place among the keys: it neither overtakes those before it nor discards
    // those after it.
    const std::vector<KeyEvent> expected = {keyOf("1"), functionKeyEvent(10), keyOf(kEnter),
                                            KeyEvent{KeyEventKind::Break, ""}, ext(scan::CursorDown),
                                            keyOf(kBackspace)};
    // The input mixes single bytes with a CSI and an SS3 sequence, and no pause separates them, so
    // each sequence has to end by its own final byte.
    EXPECT_EQ(decodeKeys(decoder, "1\x1b[21~\r\x03\x1bOB\x7f", 0), expected);
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
    KeyDecoder decoder;
    // ESC alone is ambiguous, as it may also begin a sequence or an Alt key, so nothing is
    // reported yet.
    EXPECT_TRUE(decodeKeys(decoder, "\x1b", 0).empty());
    EXPECT_TRUE(keyDecoderWaiting(decoder));
    EXPECT_TRUE(decodeKeys(decoder, "", 49).empty());
    // Together with the 49 above, this fixes the limit at exactly 50 milliseconds. The numbers are
    // written out here, so a change to kEscapeTimeoutMilliseconds has to be made in these tests
    // too.
    EXPECT_EQ(decodeKeys(decoder, "", 50), std::vector<KeyEvent>{keyOf(kEsc)});
    EXPECT_FALSE(keyDecoderWaiting(decoder));
    // The key is reported once; further silence must not repeat it.
    EXPECT_TRUE(decodeKeys(decoder, "", 500).empty());
}

TEST(KeyDecoder, EscFollowedInsideTheWindowIsASequence) {
    KeyDecoder decoder;
    EXPECT_TRUE(decodeKeys(decoder, "\x1b", 0).empty());
    EXPECT_TRUE(decodeKeys(decoder, "", 30).empty());
    // The two bytes join the ESC still pending. Had the 30 milliseconds used it up, the result
    // would be Esc, '[' and 'A'.
    EXPECT_EQ(decodeKeys(decoder, "[A", 0), std::vector<KeyEvent>{ext(scan::CursorUp)});
}

TEST(KeyDecoder, TwoEscsAreTwoEscKeys) {
    KeyDecoder decoder;
    // Both are held back, because two ESCs may open an Alt sequence such as ESC ESC [ A.
    EXPECT_TRUE(decodeKeys(decoder, "\x1b\x1b", 0).empty());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(decodeKeys(decoder, "", 50), (std::vector<KeyEvent>{keyOf(kEsc), keyOf(kEsc)}));
}

TEST(KeyDecoder, CutOffSequenceIsDroppedAfterTheTimeout) {
    KeyDecoder decoder;
    EXPECT_TRUE(decodeKeys(decoder, "\x1b[1;", 0).empty());
    EXPECT_TRUE(decodeKeys(decoder, "", 50).empty());
    EXPECT_FALSE(keyDecoderWaiting(decoder));
    // Shows that the cut-off bytes are really gone: were they still pending, 'A' would be taken as
    // the final byte of that sequence and not as a letter.
    EXPECT_EQ(decodeKeys(decoder, "A", 0), std::vector<KeyEvent>{keyOf("A")});

    // A truncated UTF-8 character likewise.
    EXPECT_TRUE(decodeKeys(decoder, "\xE2\x95", 0).empty());
    EXPECT_TRUE(decodeKeys(decoder, "", 50).empty());
    EXPECT_EQ(decodeKeys(decoder, "b", 0), std::vector<KeyEvent>{keyOf("b")});
}

// What is still pending when the input falls quiet: only ESC (alone, or before another ESC) is the Esc
// key; anything else cut off is dropped, whatever its length.
TEST(KeyDecoder, WhatTheTimeoutLeavesOver) {
    // In the cut-off Alt sequence only the first ESC becomes a key; the second belongs to the
    // unfinished sequence and is dropped with it. ESC [ O is complete as F3 but may still grow
    // into Home or End, so the timeout settles it, and an ESC before it makes it Alt-F3, 104 + 2 =
    // 106.
    const Case cases[] = {
        {"lone Esc", "\x1b", {keyOf(kEsc)}},
        {"two Escs", "\x1b\x1b", {keyOf(kEsc), keyOf(kEsc)}},
        {"Esc before a cut-off Alt sequence", "\x1b\x1b[1;", {keyOf(kEsc)}},
        {"lone UTF-8 lead byte", "\xC3", {}},
        {"e acute from an 8-bit terminal", "\xE9", {}},
        {"half a box corner", "\xE2\x95", {}},
        {"cut-off CSI", "\x1b[1;", {}},
        {"lone 8-bit CSI", "\x9b", {}},
        {"lone 8-bit SS3", "\x8f", {}},
        {"cut-off 8-bit CSI", "\x9b" "1", {}},
        {"FreeBSD F3, which H or F could have made Home or End", "\x1b[O", {functionKeyEvent(3)}},
        {"Alt and the FreeBSD F3", "\x1b\x1b[O", {ext(106)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDecoder decoder;
        EXPECT_TRUE(decodeKeys(decoder, c.bytes, 0).empty());
        // One millisecond short of the limit nothing may be decided, neither a key nor a drop that
        // would show up as one.
        EXPECT_TRUE(decodeKeys(decoder, "", kEscapeTimeoutMilliseconds - 1).empty());
        EXPECT_EQ(decodeKeys(decoder, "", kEscapeTimeoutMilliseconds), c.expected);
        EXPECT_FALSE(keyDecoderWaiting(decoder));
        // A plain key afterwards must come through alone, which it would not if dropped bytes
        // lingered.
        EXPECT_EQ(decodeKeys(decoder, "b", 0), std::vector<KeyEvent>{keyOf("b")});
    }
}

// However long a sequence runs, nothing of it is kept and none of it passes for keys: it ends at its
// final byte, or when the input falls quiet, as a short one cut off does.
TEST(KeyDecoder, EndlessSequenceIsDroppedAsItComes) {
    KeyDecoder decoder;
    EXPECT_TRUE(decodeKeys(decoder, "\x1b[", 0).empty());
    // A hundred reads of 1000 digits make 100,000 bytes without a final byte.
    for (int read = 0; read < 100; ++read) {
        EXPECT_TRUE(decodeKeys(decoder, std::string(1000, '1'), 0).empty());
        // The bound is checked after every read, so memory cannot grow with the input.
        EXPECT_LT(decoder.pending.size(), kLongestKeySequence);
    }
    EXPECT_TRUE(decodeKeys(decoder, "", kEscapeTimeoutMilliseconds - 1).empty());
    // The pause was too short to end the sequence, so "1~" still belongs to it and only 'z' is a
    // key.
    EXPECT_EQ(decodeKeys(decoder, "1~z", 0), std::vector<KeyEvent>{keyOf("z")});
    EXPECT_FALSE(keyDecoderWaiting(decoder));

    EXPECT_TRUE(decodeKeys(decoder, "\x1b[" + std::string(100, '1'), 0).empty());
    // The decoder must still report that it is waiting, though it has not kept the digits:
    // otherwise a caller would have no reason to come back when the timeout is due.
    EXPECT_TRUE(keyDecoderWaiting(decoder));
    EXPECT_TRUE(decodeKeys(decoder, "", kEscapeTimeoutMilliseconds).empty());
    EXPECT_FALSE(keyDecoderWaiting(decoder));
    EXPECT_EQ(decodeKeys(decoder, "z", 0), std::vector<KeyEvent>{keyOf("z")});
}

// Sequences around and past the longest a key can be, each followed by an 'a': cut into two reads at
// any point, without a quiet gap between them, they give the keys they give in one read.
TEST(KeyDecoder, LongSequencesSplitAnywhereDecodeAsInOneRead) {
    // Leading zeros lengthen a parameter without changing its value, so 15 still means F5. ESC [
    // is 2 bytes, the zeros 25 and "15;5~" 5, together 32; one more zero makes 33 and the same key
    // is dropped.
    const std::string zeros(25, '0');
    // A byte that cannot continue a sequence ends it and is then decoded afresh, which is why the
    // Enter, the 5 and the colon survive. In the 5's case the spaces have already closed the
    // parameters, so a digit can no longer belong to them.
    const Case cases[] = {
        {"32 bytes are still a key", "\x1b[" + zeros + "15;5~", {ext(98)}},
        {"33 bytes are noise", "\x1b[0" + zeros + "15;5~", {}},
        {"long parameters", "\x1b[" + std::string(40, '1') + "~", {}},
        {"long parameters, then intermediates", "\x1b[" + std::string(30, '1') + "      q", {}},
        {"long intermediates", "\x1b[1" + std::string(40, ' ') + "q", {}},
        {"long SS3 modifier", "\x1bO" + std::string(40, '1') + "P", {}},
        {"long Alt sequence", "\x1b\x1b[" + std::string(40, '2') + "~", {}},
        {"long 8-bit CSI", "\x9b" + std::string(40, '1') + "~", {}},
        {"long 8-bit SS3", "\x8f" + std::string(40, ';') + "A", {}},
        {"broken off by Enter", "\x1b[" + std::string(40, '1') + "\r", {keyOf(kEnter)}},
        {"broken off by a digit after intermediates", "\x1b[" + std::string(40, ' ') + "5", {keyOf("5")}},
        {"SS3 broken off by a colon", "\x1bO" + std::string(40, '1') + ":", {keyOf(":")}},
        {"two in a row", "\x1b[" + std::string(40, '1') + "~\x1b[" + std::string(40, '2') + "~", {}},
    };
    for (const Case& c : cases) {
        const std::string bytes = c.bytes + "a";
        std::vector<KeyEvent> expected = c.expected;
        expected.push_back(keyOf("a"));
        // Both ends are included, so one of the two reads may be empty; an empty read with no
        // quiet time must change nothing.
        for (std::size_t at = 0; at <= bytes.size(); ++at) {
            SCOPED_TRACE(std::string(c.name) + ", split at " + std::to_string(at));
            KeyDecoder decoder;
            std::vector<KeyEvent> got = decodeKeys(decoder, bytes.substr(0, at), 0);
            // Holds at every cut, including those just before and after the length at which a
            // sequence stops being a key.
            EXPECT_LT(decoder.pending.size(), kLongestKeySequence);
            for (KeyEvent& event : decodeKeys(decoder, bytes.substr(at), 0)) got.push_back(event);
            EXPECT_EQ(got, expected);
            EXPECT_FALSE(keyDecoderWaiting(decoder));
        }
    }
}

TEST(KeyDecoder, SequenceBrokenByAControlByteKeepsTheByte) {
    KeyDecoder decoder;
    // The unfinished ESC [ 1 is dropped at once, without waiting for the timeout, and the carriage
    // return still counts as Enter.
    EXPECT_EQ(decodeKeys(decoder, "\x1b[1\r", 0), std::vector<KeyEvent>{keyOf(kEnter)});
}

// However a stream of real sequences and stray bytes is cut into reads, it decodes to the same keys,
// and every key is a well-formed key text.
TEST(KeyDecoder, AnySplitOfAStreamDecodesTheSame) {
    // A fixed seed gives the same streams on every run, so a failing round number can be
    // reproduced.
    std::mt19937 random(2024);
    const auto& cases = terminalCases();
    for (int round = 0; round < 300; ++round) {
        std::string stream;
        for (int piece = 0; piece < 12; ++piece) {
            // About a quarter of the pieces are one arbitrary byte, which may cut into or prefix
            // the sequence beside it; the others are whole table entries.
            if (random() % 4 == 0)
                stream += static_cast<char>(random() % 256);
            else
                stream += cases[random() % cases.size()].bytes;
        }
        stream += "!";  // ends any partial sequence the stray bytes began, unless they swallow it
        SCOPED_TRACE("round " + std::to_string(round));

        KeyDecoder whole;
        // No list of right answers exists for a random stream, so the single read serves as the
        // reference. This test shows that splitting makes no difference, while the table tests
        // show that the keys are correct.
        const std::vector<KeyEvent> expected = decodeKeys(whole, stream, 0);
        for (const KeyEvent& event : expected) {
            // Break and Suspend have no text to check.
            if (event.kind != KeyEventKind::Key) continue;
            const bool plain = event.text.size() == 1;
            const bool extended = event.text.size() == 2 && event.text[0] == '\0';
            EXPECT_TRUE(plain || extended) << ::testing::PrintToString(event);
        }

        KeyDecoder pieces;
        std::vector<KeyEvent> got;
        for (std::size_t at = 0; at < stream.size();) {
            // Takes 1 to 5 bytes but no more than are left, so the loop always advances and ends
            // exactly at the end of the stream. The type is spelled out for std::min because its
            // two arguments may differ in type.
            const std::size_t length = std::min<std::size_t>(1 + random() % 5, stream.size() - at);
            // No quiet time passes between the pieces; a pause could expire a partial sequence
            // that the single read completes.
            for (KeyEvent& event : decodeKeys(pieces, stream.substr(at, length), 0)) got.push_back(event);
            at += length;
        }
        EXPECT_EQ(got, expected);
        // A stream may end inside a sequence, so the leftover bytes are compared as well: equal
        // keys with different leftovers would lead to different keys on the next read.
        EXPECT_EQ(pieces.pending, whole.pending);
    }
}

}  // namespace
}  // namespace quorin
