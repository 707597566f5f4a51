// The console's terminal in a web page: the page is the screen, the keyboard and the speaker. A
// present hands the screen to the page (which asks the module what to show: browser/module.cpp); a
// wait for a key suspends the viewer, its stack saved by Asyncify, until the page gives one; the bell
// is the page's short tone. Nothing here decides what a key does: that is the viewer's.
#include "console/terminal.h"

#include <emscripten.h>

#include <deque>

#include "browser/page_console.h"

namespace quorin {

namespace {

std::deque<std::string> gKeys;  // the page's keys, oldest first, not yet taken by the console

// The page's side (screen.js gives these to the module as it starts it).
EM_JS(void, pagePresent, (), { Module["present"](); });
EM_JS(void, pageBell, (), { Module["bell"](); });
EM_ASYNC_JS(void, pageWaitForKey, (), { await Module["keyGiven"](); });

void takeKeys(std::deque<std::string>& keys) {
    std::size_t bytes = 0;
    for (const std::string& key : keys) bytes += key.size();
    while (!gKeys.empty()) {
        // Type-ahead beyond what the terminal keeps is dropped, as a terminal's is.
        if (bytes + gKeys.front().size() <= kTypeAheadBytes) {
            bytes += gKeys.front().size();
            keys.push_back(std::move(gKeys.front()));
        }
        gKeys.pop_front();
    }
}

}  // namespace

void givePageKey(std::string key) { gKeys.push_back(std::move(key)); }

long long monotonicMilliseconds() { return static_cast<long long>(emscripten_get_now()); }

// The page plays its tones one after another by itself (screen.js), so the viewer never waits for
// one to end: a second beep while a tone sounds is heard after it, and the screen goes on meanwhile.
void sleepMilliseconds(long long) {}

TerminalOpen openTerminal(Terminal& terminal) {
    terminal.open = true;
    gKeys.clear();
    return TerminalOpen::Ok;
}

void presentScreen(Terminal& terminal, const Screen& wanted) {
    terminal.wanted = wanted;
    pagePresent();
}

// Only the keys the page has given: the wait is waitForTerminalKeys's alone, so that what only looks
// for keys (a beep looking for a break) never has to be able to suspend.
int readTerminalKeys(Terminal&, std::deque<std::string>& keys, int) {
    takeKeys(keys);
    return 0;
}

int waitForTerminalKeys(Terminal&, std::deque<std::string>& keys) {
    if (gKeys.empty()) pageWaitForKey();
    takeKeys(keys);
    return 0;
}

void ringBell(Terminal& terminal) {
    if (terminal.open) pageBell();
}

bool readableNow(int) { return false; }

// The last present comes with the terminal closed: the page then knows the viewer has stopped.
void closeTerminal(Terminal& terminal, const Screen& last) {
    if (!terminal.open) return;
    terminal.open = false;
    presentScreen(terminal, last);
}

void releaseTerminal(Terminal& terminal) { terminal.open = false; }

}  // namespace quorin
