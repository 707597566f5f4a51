// The key decoder: the byte stream of a terminal's keyboard to the key texts of pollKey.
//
// Pure and incremental: bytes go in as they arrive, split anywhere; a partial sequence waits for the
// rest. Time is an argument, so that tests say exactly how long the input has been quiet: an Esc that
// nothing follows for kEscapeTimeoutMilliseconds is the Esc key (and the FreeBSD console's ESC [ O,
// which terminology's ESC [ O H would have continued, its F3); anything else that stops short of a
// complete key, a lone byte included, is dropped. Unknown sequences are swallowed whole and never
// reach the program as stray characters, however long they are and wherever the reads cut them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorin {

inline constexpr int kEscapeTimeoutMilliseconds = 50;
// The longest sequence taken for a key. One that runs longer is noise, dropped whole up to its final
// byte without being kept, so fewer bytes than this are ever pending.
inline constexpr std::size_t kLongestKeySequence = 32;

// Where the rest of a sequence too long to be a key is being dropped: its parameter bytes, its
// intermediate bytes, or the digits of an SS3 sequence.
enum class DroppedTail { None, Parameters, Intermediates, SingleShiftDigits };

struct KeyDecoder {
    std::string pending;  // bytes received that do not yet make a whole key
    DroppedTail dropping = DroppedTail::None;
};

enum class KeyEventKind {
    Key,      // `text` is a key text: one byte, or 0 + PC scan code
    Break,    // Ctrl-C: the break request
    Suspend,  // Ctrl-Z: give the terminal back and stop until resumed
};

struct KeyEvent {
    KeyEventKind kind = KeyEventKind::Key;
    std::string text;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Adds `bytes` to what is pending and returns every key now complete, oldest first.
// `quietMilliseconds` is how long the input has been quiet since its last byte (0 when `bytes` has
// just been read). Backspace (127 or 8) gives 8, Enter (13 or 10) gives 13, a UTF-8 character gives
// its code page 437 byte (or nothing when the code page lacks it), Alt+letter or digit the PC's Alt
// scan codes.
std::vector<KeyEvent> decodeKeys(KeyDecoder& decoder, std::string_view bytes, int quietMilliseconds);

// True when a partial sequence waits for more bytes or for the Esc timeout.
inline bool keyDecoderWaiting(const KeyDecoder& decoder) {
    return !decoder.pending.empty() || decoder.dropping != DroppedTail::None;
}

}  // namespace quorin
