// The real terminal under the cell model: raw mode, the diff renderer's output, key input, signals.
// The only file of the console that touches the operating system.
#pragma once

#include <deque>
#include <string>

#include "console/screen.h"

namespace quorin {

struct Terminal {
    bool open = false;
    int inFd = 0;
    int outFd = 1;
    // Further state (saved termios, what the terminal shows, the key decoder, size) lives in the
    // terminal's own implementation file.
};

enum class TerminalOpen { Ok, NotATerminal };

// Raw mode, no echo, no signals from keys (Ctrl-C is the break request); the normal screen, cleared.
[[nodiscard]] TerminalOpen openTerminal(Terminal& terminal);

// Writes what differs between what the terminal shows and `wanted`, in one write.
void presentScreen(Terminal& terminal, const Screen& wanted);

// Moves whatever the terminal holds into `keys` as key texts (1 byte, or 0 + PC scan code); Ctrl-C sets
// `breakPending` instead. Waits up to waitMilliseconds when nothing is there (0: never waits).
// Handles Ctrl-Z / SIGTSTP (terminal given back, redrawn whole on resume) and resizes itself.
// Returns 0, or the number of a termination signal (SIGTERM, SIGHUP, SIGINT) that arrived.
int readTerminalKeys(Terminal& terminal, std::deque<std::string>& keys, bool& breakPending,
                     int waitMilliseconds);

void ringBell(Terminal& terminal);

// Final present of `last`, then the terminal as it was before openTerminal, with the cursor shown in
// its normal shape at the model cursor's row. Idempotent.
void closeTerminal(Terminal& terminal, const Screen& last);

}  // namespace quorin
