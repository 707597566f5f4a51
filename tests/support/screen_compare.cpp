/*
 * Compares screens and, on a mismatch, builds a failure message with both laid out side by side.
 * Both public comparisons walk the rows from 1 to kRows, fill a SideBySide with one entry per row,
 * and leave the layout to render. screenRowsAre looks only at text, while sameScreen also takes in
 * attributes, raw cell codes and the cursor.
 */
#include "support/screen_compare.h"

#include <sstream>

#include "console/cp437.h"

namespace quorin::test {

namespace {

// For a text of blanks only, the search gives npos, and npos + 1 wraps to 0, so the whole text is
// erased.
std::string trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Pads UTF-8 text with blanks to `width` characters (every glyph is one column wide).
std::string paddedTo(const std::string& text, std::size_t width) {
    std::size_t characters = 0;
    // Continuation bytes have the form 10xxxxxx and are not counted: a two-byte character such as
    // 0xC3 0xA9 adds one. Padding by byte length would push the right-hand column out of line.
    for (unsigned char byte : text) characters += (byte & 0xC0) != 0x80;
    return characters >= width ? text : text + std::string(width - characters, ' ');
}

// The three vectors run in parallel and must have equal length, since render uses one index for
// all of them; index 0 is row 1.
struct SideBySide {
    std::vector<std::string> expected;  // one per row
    std::vector<std::string> actual;
    std::vector<bool> differs;
};

std::string render(const SideBySide& rows, const std::string& extra) {
    std::ostringstream out;
    out << "\n    " << paddedTo("expected", kColumns) << " | actual\n";
    for (std::size_t i = 0; i < rows.actual.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        out << (rows.differs[i] ? '>' : ' ') << (row < 10 ? "0" : "") << row << " " << paddedTo(rows.expected[i], kColumns)
            << " | " << rows.actual[i] << "\n";
    }
    return out.str() + extra;
}

}  // namespace

::testing::AssertionResult screenRowsAre(const Screen& screen, int firstRow, const std::vector<std::string>& rows) {
    SideBySide sides;
    bool same = true;
    for (int row = 1; row <= kRows; ++row) {
        const std::string actual = trimmed(rowText(screen, row));
        // With firstRow = 5, row 5 gives index 0 and row 4 gives -1, which is shown but not
        // compared.
        const int index = row - firstRow;
        const bool compared = index >= 0 && index < static_cast<int>(rows.size());
        const std::string expected = compared ? trimmed(rows[static_cast<std::size_t>(index)]) : "";
        const bool differs = compared && expected != actual;
        same = same && !differs;
        sides.expected.push_back(compared ? expected : "(not compared)");
        sides.actual.push_back(actual);
        sides.differs.push_back(differs);
    }
    // This has to come before the success return, because rows off the screen are never compared
    // in the loop and would otherwise pass unnoticed. On 25 rows, three rows from 24 would end at
    // 26 and fail.
    if (firstRow < 1 || firstRow - 1 + static_cast<int>(rows.size()) > kRows)
        return ::testing::AssertionFailure() << "rows " << firstRow << " to " << firstRow - 1 + rows.size()
                                             << " are not all on the screen";
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screen differs from the one expected:" << render(sides, "");
}

::testing::AssertionResult sameScreen(const Screen& actual, const Screen& expected) {
    // This equality alone decides the result; everything after it only explains a difference.
    if (actual == expected) return ::testing::AssertionSuccess();
    SideBySide sides;
    for (int row = 1; row <= kRows; ++row) {
        bool differs = false;
        for (int column = 1; column <= kColumns; ++column)
            differs = differs || cellAt(actual, row, column) != cellAt(expected, row, column);
        const std::string attributes = attributeRow(actual, row) == attributeRow(expected, row)
                                           ? ""
                                           : "   attributes " + attributeRow(expected, row) + " | " +
                                                 attributeRow(actual, row);
        sides.expected.push_back(trimmed(rowText(expected, row)));
        // Cells can differ while text and attributes agree, as codes 0 and 32 both read as a
        // blank. The note tells the reader why a row that looks identical is marked.
        const bool sameText = rowText(actual, row) == rowText(expected, row);
        const std::string blanks = differs && sameText && attributes.empty() ? "   (a code-0 cell against a blank)" : "";
        sides.actual.push_back(trimmed(rowText(actual, row)) + attributes + blanks);
        sides.differs.push_back(differs);
    }
    std::ostringstream cursor;
    // When only the cursor differs no row is marked, so this line is then the sole sign of what
    // went wrong.
    cursor << "cursor: expected row " << expected.cursorRow << " column " << expected.cursorColumn
           << (expected.cursorVisible ? " shown" : " hidden") << " lines " << expected.cursorStartLine << "-"
           << expected.cursorEndLine << "; actual row " << actual.cursorRow << " column " << actual.cursorColumn
           << (actual.cursorVisible ? " shown" : " hidden") << " lines " << actual.cursorStartLine << "-"
           << actual.cursorEndLine << "\n";
    return ::testing::AssertionFailure() << "the screens differ:" << render(sides, cursor.str());
}

}  // namespace quorin::test
