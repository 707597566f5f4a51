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

// Bytes as base64 (RFC 4648, padded), how a script file carries a file's bytes.
std::string base64(std::string_view bytes);

}  // namespace quorin
