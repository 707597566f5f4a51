// The real terminal under the cell model: raw mode, the diff renderer's output, key input, signals.
// The only file of the console that touches the operating system (terminal.cpp). The viewer in a web
// page has its own, with the page as its screen and keyboard (src/browser/terminal.cpp).
#pragma once

#include <termios.h>

#include <cstddef>
#include <deque>
#include <string>

#include "console/key_decoder.h"
#include "console/renderer.h"
#include "console/screen.h"

namespace quorin {

// Rows and columns the cell model needs on the terminal; it sits at the top-left of a larger one.
inline constexpr int kTerminalRows = kRows;
inline constexpr int kTerminalColumns = kColumns;

struct Terminal {
    bool open = false;
    int inFd = 0;   // keys come from here (a test may point both at a pty)
    int outFd = 1;  // the terminal as given; output goes through writeFd
    int writeFd = -1;      // our own non-blocking descriptor of the terminal, or outFd
    bool ownsWriteFd = false;
    termios saved{};       // the modes to give back
    RenderStyle style;     // Linux console or not
    Screen shown;          // what the terminal shows, when shownValid
    bool shownValid = false;
    Screen wanted;         // the last frame asked for: redrawn after a resume or a resize
    RenderPen pen;
    KeyDecoder decoder;
    long long lastInputMs = 0;  // monotonic time of the last byte read
    int rows = 0;               // the terminal's size, 0 when unknown
    int columns = 0;
    bool tooSmall = false;      // smaller than 80x25: a notice shows instead of the screen
    bool hungUp = false;        // output failed for good (EIO after a hangup): nothing more is sent
    // sjt preview: a descriptor (its watch on the source) whose readiness also ends a wait for a key,
    // which then sets watchReady; -1, as in the viewer, for none.
    int watchFd = -1;
    bool watchReady = false;
};

// The steady clock in milliseconds: Esc timing and the tone's length.
long long monotonicMilliseconds();
// Waits that long (the rest of a tone still sounding) without taking a key.
void sleepMilliseconds(long long milliseconds);

enum class TerminalOpen { Ok, NotATerminal };

// Raw mode, no echo, no signals from keys (Ctrl-C is the break request); the normal screen, cleared.
// Installs the handlers that give the terminal back on every signal whose default action ends the
// process (SIGTERM, SIGHUP, SIGINT always; the others unless inherited as ignored), on a crash signal
// and at exit, and those for SIGTSTP, SIGCONT and SIGWINCH. NotATerminal when inFd or outFd is no
// terminal.
[[nodiscard]] TerminalOpen openTerminal(Terminal& terminal);

// Writes what differs between what the terminal shows and `wanted`, in one write.
void presentScreen(Terminal& terminal, const Screen& wanted);

// How much type-ahead is kept: the bytes of the key texts waiting. A key typed while that much waits is
// dropped.
inline constexpr std::size_t kTypeAheadBytes = 4096;

// readTerminalKeys' wait for as long as nothing happens.
inline constexpr int kWaitForInput = -1;

// Moves whatever the terminal holds into `keys` as key texts (1 byte, or 0 + PC scan code), keeping at
// most kTypeAheadBytes there; Ctrl-C, the break request, goes in as byte 3 in the order typed and is
// never dropped. Waits up to waitMilliseconds when nothing is there (0: never waits; kWaitForInput:
// until a key, a signal, a resize, the Esc timeout of a partial sequence or a readable watchFd).
// Handles Ctrl-Z / SIGTSTP (terminal given back, redrawn whole on resume) and resizes itself.
// Returns 0, or the number of a signal that asks the process to end (SIGTERM, SIGQUIT, SIGUSR1 ...: any
// whose default action ends it, a crash aside) that arrived; a terminal that has gone away (end of
// input, EIO, raw mode refused after a stop) counts as SIGHUP.
int readTerminalKeys(Terminal& terminal, std::deque<std::string>& keys, int waitMilliseconds);
// The console's wait for a key: readTerminalKeys with kWaitForInput. Apart, because only this call
// waits: in a web page it suspends the viewer, and nothing else has to be able to.
int waitForTerminalKeys(Terminal& terminal, std::deque<std::string>& keys);

void ringBell(Terminal& terminal);

// Whether `fd` has something to read right now; false for -1. The headless console's look at watchFd.
bool readableNow(int fd);

// Final present of `last`, then the terminal as it was before openTerminal, with the cursor shown in
// its normal shape at the model cursor's row. Idempotent.
void closeTerminal(Terminal& terminal, const Screen& last);

// The terminal as it was before openTerminal, without the final present and without allocating: for
// an end where drawing itself has failed. Idempotent.
void releaseTerminal(Terminal& terminal);

}  // namespace quorin
