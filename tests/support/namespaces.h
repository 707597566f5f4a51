// Commands run as another user, or with other files in their places, for the tests of installing: a
// build as an unprivileged user and an install as root; a shell that finds an installed prefix where
// it belongs, or sjt with a library missing, while the rest of the machine sees what is really there.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quorin::test {

// `commandLine` (run by sh) as root: as it stands when the tests run as root, else through sudo -n.
std::string asRoot(const std::string& commandLine);

// The same as an unprivileged user: nobody when the tests run as root, else the tests' own user.
std::string asUser(const std::string& commandLine);
uid_t unprivilegedUid();

struct Bind {
    std::string from;  // a file or folder
    std::string onto;  // an existing one of the same kind, hidden while the command runs
};

// A command line running `commandLine` (by sh) in a mount namespace of its own, each `from` bound
// over its `onto` first; with `dropToUser`, as the unprivileged user after that when the tests run as
// root. Needs root, or a user namespace of the tests' user's own (unshare -r).
std::string withBinds(const std::vector<Bind>& binds, const std::string& commandLine, bool dropToUser = false);

}  // namespace quorin::test
