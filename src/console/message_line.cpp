#include "console/message_line.h"

#include <string>

#include "app/viewer_state.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/rounding.h"
#include "viewer/page_view.h"

namespace quorin {

namespace {

constexpr int kNoticeRow = 25;
constexpr int kRowWidth = 79;          // column 80 of rows 24 and 25 is never written: it would scroll
constexpr std::size_t kLongestMessage = 63;  // with the suffix, 79 columns from column 1
const std::string kSuffix = "  ...Press [Esc]";

constexpr int kBlinkingBrightWhite = 31;
constexpr int kLightGrey = 7;

}  // namespace

// Blanks columns 1 to 79 of rows 24 and 25 in the current attribute; the cursor ends in column 80 of
// row 25.
void clearBottomRows(ViewerState& state) {
    Console& console = state.console;
    moveCursor(console, 24, 1);
    writeBlanks(console, kRowWidth);
    moveCursor(console, kNoticeRow, 1);
    writeBlanks(console, kRowWidth);
}

// Beeps, shows the message blinking and centred on row 25 until Esc, then restores the bottom rows
// (the key legend while browsing). A message too long to fit is cut to its first 63 bytes, so the
// notice always lies within columns 1 to 79.
void showMessage(ViewerState& state) {
    Console& console = state.console;
    beep(console);
    const std::string notice = state.message.substr(0, kLongestMessage) + kSuffix;
    clearBottomRows(state);
    setColour(console, kBlinkingBrightWhite);
    const int length = static_cast<int>(notice.size());
    moveCursor(console, kNoticeRow, roundHalfAwayFromZero(40.0 - length / 2.0));
    setCursor(console, false);
    writeText(console, notice);

    while (pollKey(console) != kEsc) {
    }

    setColour(console, kLightGrey);
    moveCursor(console, kNoticeRow, 1);
    writeBlanks(console, kRowWidth);
    setCursor(console, true);
    if (state.browsing) drawLegend(state);
}

}  // namespace quorin
