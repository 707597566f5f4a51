/*
 * Judges text by its first line that is neither blank nor a comment: a row mark or a known
 * statement word makes it a source, and anything else does not.
 */
#include "authoring/source_guess.h"

#include "authoring/source_keywords.h"

namespace quorin {

namespace {

// '\r' counts as blank so that a line ending in CRLF still yields a clean first word.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

bool looksLikeSubjectSource(std::string_view bytes) {
    if (bytes.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
        if (line.empty() || line.front() == kCommentMark) continue;
        if (line.substr(0, kRowMark.size()) == kRowMark || line.substr(0, kEscapedRowMark.size()) == kEscapedRowMark)
            return true;
        std::size_t wordEnd = 0;
        while (wordEnd < line.size() && !isBlank(line[wordEnd])) ++wordEnd;
        return statementNamed(line.substr(0, wordEnd)).has_value();
    }
    // Reached when the text is empty or holds only blank lines and comments.
    return false;
}

}  // namespace quorin
