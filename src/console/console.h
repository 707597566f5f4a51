// Console services: a PC text console of 25x80 cells, its keyboard and its speaker.
//
// Every operation changes the cell model first; the terminal (when there is one) is only a renderer
// and key source under it, updated when the program starts to wait for a key. Without a terminal the
// console is headless: keys come from a scripted queue, beeps are counted, and the run ends with
// StopKind::ScriptEnded when the script runs out.
//
// Arguments out of range raise Fault::IllegalFunctionCall before anything changes.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/fault.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace quorin {

inline constexpr std::optional<int> kKeep = std::nullopt;  // "argument omitted"

struct TextAttribute {
    int foreground = 7;  // 0 to 31; 16 and above blink
    int background = 0;  // 0 to 7
};

// 128 when blinking, plus 16 x background, plus foreground mod 16.
int attributeByte(TextAttribute attribute);

struct Console {
    Screen screen;
    TextAttribute attribute;
    std::deque<std::string> keys;  // keys waiting, oldest first: 1 byte, or 0 + scan code
    bool breakPending = false;

    // Headless: no terminal. The scripted keys are `keys`; when they run out while the program polls,
    // the run stops (ScriptEnded) unless keysRunOutEndsRun is false, when pollKey just returns "".
    bool keysRunOutEndsRun = true;
    int beepCount = 0;
    int toneMilliseconds = 220;  // length of one tone; tests may shorten it
    long long toneEndsAtMs = 0;  // monotonic clock; 0 when no tone sounds

    Terminal terminal;  // terminal.open tells whether a real terminal is attached

    // Headless only, when set: the frames a terminal would be sent if each key were typed once the
    // screen had settled (the screen at every wait for a key, and the last one), repeats left out.
    std::vector<Screen>* frames = nullptr;
};

// Takes the terminal when `useTerminal` (false: stays headless). Fails only when a terminal was asked
// for and standard input or output is not one.
[[nodiscard]] bool openConsole(Console& console, bool useTerminal);
void closeConsole(Console& console);

void clearScreen(Console& console);
// Whether a position lies on the screen: moveCursor refuses any other with "Illegal function call".
bool onScreen(int row, int column);
void moveCursor(Console& console, std::optional<int> row, std::optional<int> column);
void setCursor(Console& console, bool visible, std::optional<int> startLine = kKeep,
               std::optional<int> endLine = kKeep);
void setColour(Console& console, int foreground, std::optional<int> background = kKeep);
void writeText(Console& console, std::string_view text);
void writeLine(Console& console, std::string_view text);
void writeBlanks(Console& console, int count);
void tabTo(Console& console, int column);
int cursorColumn(const Console& console);
int cursorRow(const Console& console);
std::string pollKey(Console& console);
void beep(Console& console);

// The line end of writeText: column 1 of the next row, scrolling rows 1 to 24 from rows 24 and 25.
void lineEnd(Console& console);

// The bytes writeText acts on instead of showing their glyph: 7 (beep), 9 (tab), 10 and 13 (line
// end), 12 (clear screen), 28 and 29 (cursor right and left).
inline bool actsOnScreen(std::uint8_t byte) {
    constexpr std::uint32_t kActing = 1u << 7 | 1u << 9 | 1u << 10 | 1u << 12 | 1u << 13 | 1u << 28 | 1u << 29;
    return byte < 32 && (kActing >> byte & 1u) != 0;
}

}  // namespace quorin
