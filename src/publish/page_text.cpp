#include "publish/page_text.h"

#include "authoring/shown_name.h"
#include "console/cp437.h"

namespace quorin {

namespace {

// The glyphs of one row, one wide character per cell, trailing blanks left out.
std::wstring rowGlyphs(const Screen& screen, int row) {
    std::wstring glyphs;
    for (int column = 1; column <= kColumns; ++column) {
        std::string_view utf8 = cp437Glyph(cellAt(screen, row, column).code);
        char32_t codepoint = U' ';
        decodeUtf8Character(utf8, codepoint);
        glyphs += static_cast<wchar_t>(codepoint);
    }
    glyphs.erase(glyphs.find_last_not_of(L' ') + 1);
    return glyphs;
}

std::string trimmedRow(const Screen& screen, int row) {
    std::string text = rowText(screen, row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace

std::vector<std::size_t> exportedPages(const PublishedSubject& subject) {
    std::vector<std::size_t> pages;
    for (std::size_t i = 0; i < subject.pages.size(); ++i)
        if (!isOpeningAgain(subject, i)) pages.push_back(i);
    return pages;
}

std::string pageHeading(const PageScreen& page) {
    std::string heading = "--- page " + std::to_string(page.page.number);
    if (page.page.opening) heading += " (opening)";
    if (page.stopped) heading += " (the viewer stops here: " + page.stopNotice + ")";
    return heading + " ---\n";
}

std::string pageText(const PageScreen& page) { return pageHeading(page) + screenText(page.screen); }

bool rowPattern(const std::string& utf8Pattern, bool ignoreCase, std::wregex& pattern, std::string& error) {
    std::wstring wide;
    std::string_view rest = utf8Pattern;
    while (!rest.empty()) {
        char32_t codepoint = 0;
        std::size_t length = decodeUtf8Character(rest, codepoint);
        if (length == 0) {
            error = "it is not UTF-8 text";
            return false;
        }
        wide += static_cast<wchar_t>(codepoint);
        rest.remove_prefix(length);
    }
    auto flags = std::regex::extended;
    if (ignoreCase) flags |= std::regex::icase;
    try {
        pattern = std::wregex(wide, flags);
    } catch (const std::regex_error& e) {
        error = e.what();
        return false;
    }
    return true;
}

std::vector<RowMatch> findRows(const PageScreen& page, const std::wregex& pattern) {
    std::vector<RowMatch> matches;
    for (int row = 1; row <= kRows; ++row)
        if (std::regex_search(rowGlyphs(page.screen, row), pattern))
            matches.push_back({page.page.number, row, trimmedRow(page.screen, row)});
    return matches;
}

std::string formatMatch(const std::string& file, const RowMatch& match) {
    return shownName(file) + ":" + std::to_string(match.page) + ":" + std::to_string(match.row) + ":" + match.text;
}

}  // namespace quorin
