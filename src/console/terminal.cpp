// Placeholder until the terminal layer lands: behaves as if no terminal were attached.
#include "console/terminal.h"

namespace quorin {

TerminalOpen openTerminal(Terminal&) { return TerminalOpen::NotATerminal; }
void presentScreen(Terminal&, const Screen&) {}
int readTerminalKeys(Terminal&, std::deque<std::string>&, bool&, int) { return 0; }
void ringBell(Terminal&) {}
void closeTerminal(Terminal&, const Screen&) {}

}  // namespace quorin
