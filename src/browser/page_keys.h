// The page's keyboard as the viewer's: a key of the browser (KeyboardEvent.key) as the key text the
// console delivers (console/keys.h), for the keys the viewer acts on. The others (Tab, Home, the
// page's scrolling keys, F11 and F12) stay the browser's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorin {

// `spaceIsChoice`: the page on screen offers Space as a choice. Otherwise Space stays the browser's
// (it scrolls the page), since typing a blank the page cannot take would only bring a notice.
std::optional<std::string> pageKeyText(std::string_view key, bool spaceIsChoice);

}  // namespace quorin
