/*
 * Tries a browser key as a named key, a function key, the blank and a printable character in turn;
 * on nullopt quorin_key queues nothing.
 */
#include "browser/page_keys.h"

#include "console/keys.h"

namespace quorin {

std::optional<std::string> pageKeyText(std::string_view key, bool spaceIsChoice) {
    struct Named {
        std::string_view key;
        const std::string* text;
    };
    static const Named kNamed[] = {
        {"Enter", &kEnter},         {"Escape", &kEsc},        {"Backspace", &kBackspace},
        {"ArrowLeft", &kCursorLeft}, {"ArrowUp", &kCursorUp}, {"ArrowDown", &kCursorDown},
    };
    for (const Named& named : kNamed)
        if (key == named.key) return *named.text;
    // "F1" to "F10".
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
        int n = 0;
        // A non-digit makes n negative and a later digit keeps it so: "Fx9" gives -1, then -10 + 9
        // = -1.
        for (char c : key.substr(1)) n = c >= '0' && c <= '9' ? n * 10 + (c - '0') : -1;
        // Without the '0' test "F01" would pass as F1.
        if (n >= 1 && n <= 10 && key[1] != '0') return functionKey(n);
        return std::nullopt;
    }
    if (key == " ") return spaceIsChoice ? std::optional<std::string>(" ") : std::nullopt;
    // One printable ASCII character: what the answer fields can ever take.
    if (key.size() == 1 && key[0] > ' ' && key[0] <= '~') return std::string(key);
    // Non-ASCII characters end here too, being several bytes in UTF-8.
    return std::nullopt;
}

}  // namespace quorin
