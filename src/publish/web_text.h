// Text for the web: what every page, script and address sjt writes escapes its text with.
#pragma once

#include <string>
#include <string_view>

namespace quorin {

// Text for HTML content and attribute values: & < > " escaped.
std::string escapeHtml(std::string_view utf8);

// A JSON string literal of UTF-8 text; '<' and '>' are escaped too, so the text can sit inside a
// script element whatever it holds.
std::string jsonString(std::string_view utf8);

// A path for a link: every byte but letters, digits, "-._~" and "/" percent-encoded.
std::string urlPath(std::string_view path);

// A JavaScript string literal holding `bytes` one character each (U+0000 to U+00FF, so a script in
// UTF-8 takes one or two bytes for each): how a script carries a file's bytes, which a page opened
// from a disk may not fetch. It packs nearly as tight as the bytes themselves, where base64 would
// cost a third more.
std::string jsByteString(std::string_view bytes);

}  // namespace quorin
