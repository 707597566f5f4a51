/*
 * Turns text or raw bytes into forms that can stand inside HTML, JSON, a link or a script. The
 * HTML and JSON writers share one loop, which asks a callback about each byte and copies the
 * stretches between escapes whole; the path and byte-string writers run loops of their own. All
 * work byte by byte, so none checks that its input is valid UTF-8.
 */
#include "publish/web_text.h"

#include <array>

namespace quorin {

namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

// Appends `text` with each byte that `escape` names written as it says; runs of other bytes whole.
template <typename Escape>
void appendEscaped(std::string& out, std::string_view text, Escape escape) {
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view written = escape(static_cast<unsigned char>(text[i]), i);
        // A null view means "leave this byte"; an empty view with a non-null pointer would drop it
        // instead.
        if (written.data() == nullptr) continue;
        out.append(text.data() + plain, i - plain);
        out += written;
        plain = i + 1;
    }
    // The run after the last escape, or the entire text when nothing was escaped.
    out.append(text.data() + plain, text.size() - plain);
}

std::string escapeHtml(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // A single quote passes unchanged, so an attribute value has to stand in double quotes.
    appendEscaped(out, utf8, [](unsigned char c, std::size_t) -> std::string_view {
        switch (c) {
            case '&': return "&amp;";
            case '<': return "&lt;";
            case '>': return "&gt;";
            case '"': return "&quot;";
            default: return {};
        }
    });
    return out;
}

std::string jsonString(std::string_view utf8) {
    std::string out = "\"";
    out.reserve(utf8.size() + 2);
    char code[7] = {'\\', 'u', '0', '0', 0, 0, 0};
    appendEscaped(out, utf8, [&](unsigned char c, std::size_t) -> std::string_view {
        if (c == '"') return "\\\"";
        if (c == '\\') return "\\\\";
        if (c >= 0x20 && c != '<' && c != '>') return {};
        code[4] = kHex[c >> 4];
        code[5] = kHex[c & 0x0F];
        return std::string_view(code, 6);
    });
    out += '"';
    return out;
}

std::string urlPath(std::string_view path) {
    static const char kUpperHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            // A space becomes %20. '%' is encoded too, so a path already encoded would be encoded
            // twice.
            out += '%';
            out += kUpperHex[c >> 4];
            out += kUpperHex[c & 15];
        }
    }
    return out;
}

std::string jsByteString(std::string_view bytes) {
    // Each byte as the string writes it; 0 has two forms, since "\0" before a digit would read as an
    // octal escape.
    static const std::array<std::string, 256> kWritten = [] {
        std::array<std::string, 256> written;
        for (int c = 0; c < 256; ++c) {
            // From 0x80 up, the two-byte UTF-8 form: 0xE9 becomes C3 A9.
            if (c < 0x80) written[c] = std::string(1, static_cast<char>(c));
            else written[c] = {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        }
        written[0] = "\\0";
        written['"'] = "\\\"";
        written['\\'] = "\\\\";
        written['\n'] = "\\n";
        written['\r'] = "\\r";
        return written;
    }();
    // Sized first: the file may be megabytes, and a string grown by doubling would hold two of it.
    std::size_t size = 2;
    for (char c : bytes) size += kWritten[static_cast<unsigned char>(c)].size();
    std::string out;
    // The extra eighth is room for zeros before digits, which take four bytes where the count
    // above has two.
    out.reserve(size + bytes.size() / 8);
    out += '"';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // \x takes exactly two digits, so 0 then '7' gives \x007, still two characters.
        if (c == 0 && i + 1 < bytes.size() && bytes[i + 1] >= '0' && bytes[i + 1] <= '9') out += "\\x00";
        else if (kWritten[c].size() == 1) out.push_back(static_cast<char>(c));
        else out += kWritten[c];
    }
    out += '"';
    return out;
}

}  // namespace quorin
