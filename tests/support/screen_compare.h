// Screens compared the way a reader looks at them: on a difference the failure shows the expected and
// the actual screen side by side, every row of both, the rows that differ marked with '>'.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen.h"

namespace quorin::test {

// Rows `firstRow` on of the screen, as text (UTF-8, trailing blanks ignored), against `rows`: rows[0]
// is row firstRow. Rows outside the range are shown for context and not compared.
::testing::AssertionResult screenRowsAre(const Screen& screen, int firstRow, const std::vector<std::string>& rows);

// The whole screen, all 25 rows from row 1.
inline ::testing::AssertionResult screenIs(const Screen& screen, const std::vector<std::string>& rows) {
    return screenRowsAre(screen, 1, rows);
}

// Two screens cell for cell (glyph and attribute) and cursor for cursor.
::testing::AssertionResult sameScreen(const Screen& actual, const Screen& expected);

}  // namespace quorin::test
