#include "browser/page_keys.h"

#include <gtest/gtest.h>

#include "console/keys.h"

namespace quorin {
namespace {

// The browser's names of keys (KeyboardEvent.key) the viewer takes, and those it leaves to the browser.
TEST(PageKeys, TheViewersKeysAndNoOthers) {
    struct Case {
        const char* key;
        bool spaceIsChoice;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"Enter", false, kEnter},
        {"Escape", false, kEsc},
        {"Backspace", false, kBackspace},
        {"ArrowLeft", false, kCursorLeft},
        {"ArrowUp", false, kCursorUp},
        {"ArrowDown", false, kCursorDown},
        {"F1", false, functionKey(1)},
        {"F4", false, functionKey(4)},
        {"F10", false, functionKey(10)},
        {"3", false, "3"},
        {"x", false, "x"},
        {"~", false, "~"},
        {" ", true, " "},
        // The browser's own: scrolling, focus, its own function keys, what no field takes.
        {" ", false, std::nullopt},
        {"ArrowRight", false, std::nullopt},
        {"Tab", false, std::nullopt},
        {"Home", false, std::nullopt},
        {"PageDown", false, std::nullopt},
        {"F11", false, std::nullopt},
        {"F12", false, std::nullopt},
        {"F0", false, std::nullopt},
        {"F01", false, std::nullopt},
        {"Shift", false, std::nullopt},
        {"Dead", false, std::nullopt},
        {"\xC3\xA9", false, std::nullopt},  // é: no answer field takes it
        {"", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("key \"") + c.key + "\"" + (c.spaceIsChoice ? " on a page offering Space" : ""));
        EXPECT_EQ(pageKeyText(c.key, c.spaceIsChoice), c.text);
    }
}

}  // namespace
}  // namespace quorin
