#include "support/namespaces.h"

#include <unistd.h>

#include "support/tmux.h"

namespace quorin::test {

namespace {

constexpr uid_t kNobody = 65534;

bool root() { return ::geteuid() == 0; }

// setpriv's words that run what follows as nobody, in no group but nobody's.
std::string asNobody() {
    return "setpriv --reuid=" + std::to_string(kNobody) + " --regid=" + std::to_string(kNobody) + " --clear-groups ";
}

std::string dropped(const std::string& commandLine) { return asNobody() + "sh -c " + shellQuote(commandLine); }

}  // namespace

std::string asRoot(const std::string& commandLine) {
    return (root() ? "sh -c " : "sudo -n sh -c ") + shellQuote(commandLine);
}

std::string asUser(const std::string& commandLine) {
    return root() ? dropped(commandLine) : "sh -c " + shellQuote(commandLine);
}

uid_t unprivilegedUid() { return root() ? kNobody : ::geteuid(); }

std::string withBinds(const std::vector<Bind>& binds, const std::string& commandLine, bool dropToUser) {
    std::string script;
    for (const Bind& bind : binds) script += "mount --bind -- " + shellQuote(bind.from) + " " + shellQuote(bind.onto) + " && ";
    // The command comes in as $0, so no quoting is nested twice.
    script += "exec " + (dropToUser && root() ? asNobody() : "") + "sh -c \"$0\"";
    return std::string("unshare ") + (root() ? "" : "--map-root-user ") + "--mount sh -c " + shellQuote(script) + " " +
           shellQuote(commandLine);
}

}  // namespace quorin::test
