#include "console/console.h"

#include <algorithm>

#include "console/keys.h"

namespace quorin {

namespace {

constexpr int kDefaultStartLine = 6;  // the shape the model reports once the terminal has it back
constexpr int kDefaultEndLine = 7;

void requireRange(int value, int low, int high) {
    if (value < low || value > high) raiseFault(Fault::IllegalFunctionCall);
}

Cell blankCell(const Console& console) {
    return Cell{32, static_cast<std::uint8_t>(attributeByte(console.attribute))};
}

void scrollUp(Console& console) {
    auto& cells = console.screen.cells;
    for (int row = 1; row < kScrollRows; ++row)
        for (int column = 1; column <= kColumns; ++column)
            cells[cellIndex(row, column)] = cells[cellIndex(row + 1, column)];
    for (int column = 1; column <= kColumns; ++column)
        cells[cellIndex(kScrollRows, column)] = blankCell(console);
}

// Stores one glyph under the cursor and advances; column 80 ends the line at once.
void putGlyph(Console& console, std::uint8_t code) {
    Screen& screen = console.screen;
    cellAt(screen, screen.cursorRow, screen.cursorColumn) =
        Cell{code, static_cast<std::uint8_t>(attributeByte(console.attribute))};
    if (screen.cursorColumn == kColumns)
        lineEnd(console);
    else
        ++screen.cursorColumn;
}

void recordFrame(Console& console) {
    if (console.terminal.open || console.frames == nullptr) return;
    if (console.frames->empty() || console.frames->back() != console.screen) console.frames->push_back(console.screen);
}

void handleSignal(int signalNumber) {
    if (signalNumber != 0) throw ProgramStop{StopKind::Signal, "", signalNumber};
}

// sjt preview's watch on its source woke the wait: the run on this build of the subject is over.
void handleWatch(Terminal& terminal) {
    if (!terminal.watchReady) return;
    terminal.watchReady = false;
    throw ProgramStop{StopKind::Watched, ""};
}

}  // namespace

int attributeByte(TextAttribute attribute) {
    return (attribute.foreground >= 16 ? 128 : 0) + 16 * attribute.background + attribute.foreground % 16;
}

bool openConsole(Console& console, bool useTerminal) {
    // The PC's function-key label row and key texts have no counterpart on a terminal: row 25 is
    // always the program's and F1 to F10 always arrive as extended keys.
    if (useTerminal && openTerminal(console.terminal) != TerminalOpen::Ok) return false;
    console.attribute = TextAttribute{};
    console.screen = Screen{};
    console.screen.cursorVisible = false;
    console.breakPending = false;
    console.toneEndsAtMs = 0;
    return true;
}

void closeConsole(Console& console) {
    lineEnd(console);
    console.toneEndsAtMs = 0;
    console.screen.cursorVisible = true;
    console.screen.cursorStartLine = kDefaultStartLine;
    console.screen.cursorEndLine = kDefaultEndLine;
    recordFrame(console);
    if (console.terminal.open) closeTerminal(console.terminal, console.screen);
}

void clearScreen(Console& console) {
    console.screen.cells.fill(blankCell(console));
    console.screen.cursorRow = 1;
    console.screen.cursorColumn = 1;
}

bool onScreen(int row, int column) { return row >= 1 && row <= kRows && column >= 1 && column <= kColumns; }

void moveCursor(Console& console, std::optional<int> row, std::optional<int> column) {
    if (!onScreen(row.value_or(console.screen.cursorRow), column.value_or(console.screen.cursorColumn)))
        raiseFault(Fault::IllegalFunctionCall);
    if (row) console.screen.cursorRow = *row;
    if (column) console.screen.cursorColumn = *column;
}

void setCursor(Console& console, bool visible, std::optional<int> startLine, std::optional<int> endLine) {
    if (startLine && !endLine) endLine = startLine;
    if (startLine) requireRange(*startLine, 0, 31);
    if (endLine) requireRange(*endLine, 0, 31);
    console.screen.cursorVisible = visible;
    if (startLine) console.screen.cursorStartLine = *startLine;
    if (endLine) console.screen.cursorEndLine = *endLine;
}

void setColour(Console& console, int foreground, std::optional<int> background) {
    requireRange(foreground, 0, 31);
    if (background) requireRange(*background, 0, 15);
    console.attribute.foreground = foreground;
    if (background) console.attribute.background = *background % 8;
}

void lineEnd(Console& console) {
    Screen& screen = console.screen;
    screen.cursorColumn = 1;
    if (screen.cursorRow >= kScrollRows) {
        scrollUp(console);
        screen.cursorRow = kScrollRows;
    } else {
        ++screen.cursorRow;
    }
}

void writeText(Console& console, std::string_view text) {
    Screen& screen = console.screen;
    // Fit rule: a text that does not fit the rest of the row starts on the next one.
    const int room = kColumns + 1 - screen.cursorColumn;
    if (static_cast<int>(text.size()) > room && screen.cursorColumn != 1) lineEnd(console);

    for (unsigned char byte : text) {
        switch (byte) {
            case 7:
                beep(console);
                break;
            case 9:
                putGlyph(console, 32);
                while ((screen.cursorColumn - 1) % 8 != 0) putGlyph(console, 32);
                break;
            case 10:
            case 13:
                lineEnd(console);
                break;
            case 12:
                clearScreen(console);
                break;
            case 28:
                if (screen.cursorColumn == kColumns)
                    lineEnd(console);
                else
                    ++screen.cursorColumn;
                break;
            case 29:
                if (screen.cursorColumn > 1) {
                    --screen.cursorColumn;
                } else if (screen.cursorRow > 1) {
                    --screen.cursorRow;
                    screen.cursorColumn = kColumns;
                }
                break;
            default:
                putGlyph(console, byte);
        }
    }
}

void writeLine(Console& console, std::string_view text) {
    writeText(console, text);
    lineEnd(console);
}

void writeBlanks(Console& console, int count) {
    if (count <= 0) return;
    for (int i = 0; i < count % kColumns; ++i) putGlyph(console, 32);
}

void tabTo(Console& console, int column) {
    requireRange(column, 1, kColumns);
    if (console.screen.cursorColumn > column) lineEnd(console);
    while (console.screen.cursorColumn < column) putGlyph(console, 32);
}

int cursorColumn(const Console& console) { return console.screen.cursorColumn; }
int cursorRow(const Console& console) { return console.screen.cursorRow; }

std::string pollKey(Console& console) {
    recordFrame(console);
    if (console.terminal.open && console.keys.empty() && !console.breakPending) {
        handleSignal(readTerminalKeys(console.terminal, console.keys, 0));
        if (console.keys.empty() && !console.breakPending) {
            // About to wait: this is when the screen goes out, as one update.
            presentScreen(console.terminal, console.screen);
            // Asleep until something happens: the tone needs no wake-up, the bell has been rung.
            handleSignal(waitForTerminalKeys(console.terminal, console.keys));
            handleWatch(console.terminal);
        }
    }
    if (console.breakPending) {
        console.breakPending = false;
        return kBreak;
    }
    if (!console.keys.empty()) {
        std::string key = std::move(console.keys.front());
        console.keys.pop_front();
        return key;
    }
    if (!console.terminal.open && readableNow(console.terminal.watchFd)) throw ProgramStop{StopKind::Watched, ""};
    if (!console.terminal.open && console.keysRunOutEndsRun) throw ProgramStop{StopKind::ScriptEnded, ""};
    return "";
}

void beep(Console& console) {
    // A break typed while the program was busy (after the last key it took) must count, so look at
    // everything the terminal holds. A headless script holds the keys still to come as well, so there
    // only a break at its front was typed "before" this beep.
    auto waiting = console.keys.end();
    if (console.terminal.open) {
        handleSignal(readTerminalKeys(console.terminal, console.keys, 0));
        waiting = std::find(console.keys.begin(), console.keys.end(), kBreak);
    } else if (!console.keys.empty() && console.keys.front() == kBreak) {
        waiting = console.keys.begin();
    }
    if (waiting != console.keys.end()) {
        console.keys.erase(waiting);
        console.breakPending = true;
    }
    if (console.breakPending) {
        console.breakPending = false;
        lineEnd(console);
        writeText(console, "*Break*");
        throw ProgramStop{StopKind::Break, "*Break*"};
    }

    const long long now = monotonicMilliseconds();
    if (console.toneEndsAtMs > now) sleepMilliseconds(console.toneEndsAtMs - now);
    if (console.terminal.open) ringBell(console.terminal);
    ++console.beepCount;
    console.toneEndsAtMs = monotonicMilliseconds() + console.toneMilliseconds;
}

}  // namespace quorin
