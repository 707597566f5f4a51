#include "authoring/source_guess.h"

#include <array>

namespace quorin {

namespace {

constexpr std::array<std::string_view, 9> kStatements = {
    "title", "page", "opening", "faithful", "default", "previous", "response", "choice", "skip"};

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
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '|' || line.substr(0, 2) == "\\|") return true;
        std::size_t wordEnd = 0;
        while (wordEnd < line.size() && !isBlank(line[wordEnd])) ++wordEnd;
        for (std::string_view statement : kStatements)
            if (line.substr(0, wordEnd) == statement) return true;
        return false;
    }
    return false;
}

}  // namespace quorin
