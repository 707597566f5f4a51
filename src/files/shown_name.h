// How a message shows a name (a file name, a pattern) that came from outside: what a terminal would
// act on instead of showing is written as \xHH, one escape per byte, so a name holding ESC, a newline
// or a form feed can neither run an escape sequence nor break its line. Every message that names a
// file shows it through this.
#pragma once

#include <string>
#include <string_view>

namespace quorin {

// Printable ASCII and well-formed UTF-8 characters stand as they are; control bytes (0x00-0x1F and
// DEL), the C1 controls U+0080-U+009F, and bytes that are not well-formed UTF-8 become \xHH. A
// backslash stays itself, so a name already shown is shown the same way again.
std::string shownName(std::string_view name);

// The text as well-formed UTF-8, for a format that takes nothing else (JSON): each byte that is not
// part of a well-formed character becomes U+FFFD, the rest stays as it is.
std::string withReplacementCharacters(std::string_view text);

// A file name as a word of a command the user is told to run, ready to paste into a shell: as it is
// when it holds only letters, digits and characters no shell gives a meaning (_ - . , / + : @ %, and
// any beyond ASCII), else in single quotes ('it'\''s'). A name that begins with '-' is given as
// ./NAME, so that no command takes it for an option. It is shown as shownName shows it first.
std::string commandWord(std::string_view name);

}  // namespace quorin
