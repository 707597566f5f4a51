// What sjt serve tells its user once it listens, and the browser --open starts: the addresses to
// open, a warning when the site is reachable from beyond this machine, how to stop it, and whether a
// browser could be opened. Apart from the server, which only calls announceSite.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quorin {

// The addresses to open the site at. For a bind to every address (0.0.0.0, ::) the loopback one first,
// then one for each address of the machine's interfaces that are up (IPv4 for 0.0.0.0, IPv4 and IPv6
// for ::; the loopback and IPv6 link-local addresses left out); else the one for `address`.
std::vector<std::string> siteAddresses(const std::string& address, int port);

// Prints siteAddresses on standard output, one a line; on standard error, the warning for an address
// beyond the loopback, and "Press Ctrl-C to stop." when standard error is a terminal. With `open`, it
// starts the desktop's browser on the first address (xdg-open, with nothing of its output reaching the
// terminal, in a session of its own so that Ctrl-C here leaves the browser be), and says on standard
// error, once xdg-open has ended, when no browser could be opened. The opener's process, for the
// caller to reap, or 0 when none was started.
pid_t announceSite(const std::string& address, int port, bool open);

}  // namespace quorin
