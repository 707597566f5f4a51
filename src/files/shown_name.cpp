/*
 * Makes text from outside fit for a terminal, for JSON or for a shell. The first two functions
 * walk the bytes alike: ASCII counts as length 1, higher bytes go to decodeUtf8Character, and
 * length 0 marks one bad byte to replace before decoding resumes at the next. commandWord quotes
 * what shownName returns where needed.
 */
#include "files/shown_name.h"

#include "console/cp437.h"

namespace quorin {

std::string shownName(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        char32_t codepoint = 0;
        const std::size_t length = byte >= 0x80 ? decodeUtf8Character(name.substr(i), codepoint) : 1;
        // The length test keeps ASCII out, whose codepoint is still 0.
        const bool control = byte < 0x20 || byte == 0x7F || (length > 1 && codepoint < 0xA0);
        if (length == 0 || control) {
            // A C1 control is escaped a byte at a time too: its second byte alone is no character.
            static constexpr char kHex[] = "0123456789ABCDEF";
            // ESC (0x1B) gives the digits 1 and B.
            shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
            ++i;
            continue;
        }
        shown.append(name.substr(i, length));
        i += length;
    }
    return shown;
}

std::string withReplacementCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t codepoint = 0;
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = byte >= 0x80 ? decodeUtf8Character(text.substr(i), codepoint) : 1;
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::string commandWord(std::string_view name) {
    std::string word = shownName(name);
    if (word.starts_with('-')) word.insert(0, "./");
    constexpr std::string_view kPlain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.,/+:@%";
    // An empty name must be quoted as '', or the shell would see no word.
    bool plain = !word.empty();
    // A backslash is not in kPlain, so a name with an escape gets quoted.
    for (char c : word) plain = plain && (static_cast<unsigned char>(c) >= 0x80 || kPlain.find(c) != std::string_view::npos);
    if (plain) return word;
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace quorin
