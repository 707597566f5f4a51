#include "files/temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "files/shown_name.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUORIN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORIN_SANITIZED 1
#endif
#endif

namespace quorin {

namespace {

constexpr const char* kRandomPart = "XXXXXX";
constexpr std::size_t kRandomLength = 6;

// Signals that arrive from outside (a user, a terminal, a timer, a full pipe); these are held back
// while a rename and the registry change together.
const int kOutsideSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                               SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};
// Signals of a fault in the program itself: a crash removes the temporaries too. A sanitizer build
// leaves the memory faults to the sanitizer, whose report matters more.
const int kFaultSignals[] = {SIGABRT, SIGTRAP, SIGSYS,
#ifndef QUORIN_SANITIZED
                             SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
#endif
};

// What the handler reads. A slot is filled while the signals are held and marked used last, so the
// handler never sees half of one. A process forked from this one (sjt serve's builds) inherits the
// table: each entry names the process that made it, and only that process's handler acts on it.
struct Slot {
    volatile sig_atomic_t used = 0;
    pid_t owner = 0;
    int fd = -1;
    bool folder = false;
    char path[PATH_MAX] = {};
};
constexpr int kSlots = 8;
Slot gSlots[kSlots];

constexpr int kChildren = 8;
struct ChildSlot {
    volatile pid_t pid = 0;
    volatile pid_t owner = 0;
};
ChildSlot gChildren[kChildren];

sigset_t outsideSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kOutsideSignals) sigaddset(&set, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
    return set;
}

// The entries of a folder, as getdents64 gives them (the system's own layout of a record).
struct DirectoryRecord {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// Unlinks every entry of the folder, its folders emptied first; async-signal-safe. Entries removed
// while the folder is read may make the read skip others, so it reads again until a pass removes
// nothing.
void removeFilesOf(int folderFd) {
    alignas(8) char buffer[8192];
    for (bool removed = true; removed;) {
        removed = false;
        if (::lseek(folderFd, 0, SEEK_SET) < 0) return;
        for (;;) {
            const long got = ::syscall(SYS_getdents64, folderFd, buffer, sizeof buffer);
            if (got <= 0) break;
            for (long at = 0; at < got;) {
                const auto* record = reinterpret_cast<const DirectoryRecord*>(buffer + at);
                at += record->length;
                const char* name = record->name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
                if (::unlinkat(folderFd, name, 0) == 0) {
                    removed = true;
                } else if (errno == EISDIR) {
                    // A folder an output made inside its temporary: emptied the same way, then removed.
                    const int inner = ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                    if (inner >= 0) {
                        removeFilesOf(inner);
                        ::close(inner);
                    }
                    if (::unlinkat(folderFd, name, AT_REMOVEDIR) == 0) removed = true;
                }
            }
        }
    }
}

// The file, or the folder's files and the folder; async-signal-safe.
void removeMade(int fd, bool folder, const char* path) {
    if (!folder) {
        ::unlink(path);
        return;
    }
    removeFilesOf(fd);
    ::rmdir(path);
}

extern "C" void onEndingSignal(int sig) {
    const int savedErrno = errno;
    const pid_t self = ::getpid();
    // The children first, and waited for: one still writing into a temporary folder would leave it
    // behind.
    for (ChildSlot& child : gChildren)
        if (child.pid > 0 && child.owner == self) ::kill(child.pid, SIGKILL);
    for (ChildSlot& child : gChildren)
        if (child.pid > 0 && child.owner == self) {
            // Waited for as it ends, not reaped: its end stays for whoever waits for it.
            siginfo_t ended{};
            while (::waitid(P_PID, static_cast<id_t>(child.pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
            }
            child.pid = 0;
        }
    for (Slot& slot : gSlots)
        if (slot.used && slot.owner == self) {
            removeMade(slot.fd, slot.folder, slot.path);
            slot.used = 0;
        }
    // The default action, once the handler returns: the signal is blocked until then.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(sig, &standard, nullptr);
    ::raise(sig);
    errno = savedErrno;
}

void installHandler(int sig, const sigset_t& mask) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
    struct sigaction handler {};
    handler.sa_handler = onEndingSignal;
    handler.sa_mask = mask;
    ::sigaction(sig, &handler, nullptr);
}

int registerSlot(int fd, bool folder, const std::string& path) {
    const pid_t self = ::getpid();
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = gSlots[i];
        if (slot.used && slot.owner == self) continue;
        slot.used = 0;  // an entry of the process this one was forked from
        std::atomic_signal_fence(std::memory_order_seq_cst);
        slot.owner = self;
        slot.fd = fd;
        slot.folder = folder;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        slot.used = 1;
        return i;
    }
    return -1;  // more at once than ever happens: this one is left to the next run
}

// True when `fd` is locked by us and `path` still names it: between making a temporary and locking it,
// another run may have taken it for a stale one and removed it.
bool lockedAsMade(int fd, const char* path) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
    // Other failures: this file system has no locks, so no other run can take the temporary either.
    struct stat opened {}, named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path, &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

}  // namespace

bool isTemporaryName(const std::string& name, const std::string& base) {
    const std::string prefix = base + kTemporaryInfix;
    if (name.size() != prefix.size() + kRandomLength || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

std::string temporaryPattern(const std::string& target) {
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::size_t suffix = std::strlen(kTemporaryInfix) + kRandomLength;
    if (base.size() + suffix > NAME_MAX) base.resize(NAME_MAX - suffix);
    return folder + base + kTemporaryInfix + kRandomPart;
}

namespace {

// Makes a new file or folder of the name `pattern` gives (its last six characters XXXXXX), locked and
// known to the signal handler.
bool makeLocked(const std::string& pattern, bool folder, Temporary& made) {
    if (pattern.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    HeldSignals held;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int fd = -1;
        if (folder) {
            if (::mkdtemp(name.data()) == nullptr) return false;
            fd = ::open(name.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) {
                const int error = errno;
                ::rmdir(name.data());
                errno = error;
                return false;
            }
        } else {
            fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (fd < 0) return false;
        }
        if (lockedAsMade(fd, name.data())) {
            made.path.assign(name.data());
            made.fd = fd;
            made.folder = folder;
            made.slot = registerSlot(fd, folder, made.path);
            return true;
        }
        ::close(fd);  // the run that took it removes it
    }
    errno = EAGAIN;
    return false;
}

}  // namespace

bool makeTemporary(const std::string& target, bool folder, Temporary& made) {
    return makeLocked(temporaryPattern(target), folder, made);
}

Status makeWorkFolder(const std::string& prefix, Temporary& made) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string parent = tmp && *tmp ? tmp : "/tmp";
    if (makeLocked(parent + "/" + prefix + "-" + kRandomPart, true, made)) return {};
    return systemFailed("cannot make a temporary folder in " + shownName(parent), errno);
}

void unregisterTemporary(Temporary& temporary) {
    if (temporary.slot < 0) return;
    gSlots[temporary.slot].used = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    temporary.slot = -1;
}

void closeTemporary(Temporary& temporary) {
    {
        HeldSignals held;
        unregisterTemporary(temporary);
    }
    if (temporary.fd >= 0) ::close(temporary.fd);
    temporary = Temporary{};
}

void removeTemporary(Temporary& temporary) {
    if (temporary.path.empty()) return;
    // Still registered while it goes, so that a signal meanwhile finishes the job rather than stop it.
    removeMade(temporary.fd, temporary.folder, temporary.path.c_str());
    closeTemporary(temporary);
}

void removeStaleTemporaries(const std::string& target) {
    const std::string pattern = temporaryPattern(target);
    const auto slash = pattern.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    const std::string last = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    const std::string base = last.substr(0, last.size() - std::strlen(kTemporaryInfix) - kRandomLength);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(dir))
        if (isTemporaryName(entry->d_name, base)) candidates.push_back(entry->d_name);
    const int folderFd = ::dirfd(dir);
    for (const std::string& candidate : candidates) {
        const char* const name = candidate.c_str();
        const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) continue;
        struct stat opened {}, named {};
        // Locked: its writer still runs. Unlockable: this file system has no locks, and nothing tells.
        const bool stale = ::fstat(fd, &opened) == 0 && (S_ISREG(opened.st_mode) || S_ISDIR(opened.st_mode)) &&
                           ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                           ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
        if (stale && S_ISDIR(opened.st_mode)) {
            removeFilesOf(fd);
            ::unlinkat(folderFd, name, AT_REMOVEDIR);
        } else if (stale) {
            ::unlinkat(folderFd, name, 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

bool registerChildProcess(pid_t child) {
    const pid_t self = ::getpid();
    HeldSignals held;
    for (ChildSlot& slot : gChildren)
        if (slot.pid == 0 || slot.owner != self) {
            slot.owner = self;
            slot.pid = child;
            return true;
        }
    return false;
}

void forgetChildProcess(pid_t child) {
    const pid_t self = ::getpid();
    for (ChildSlot& slot : gChildren)
        if (slot.pid == child && slot.owner == self) slot.pid = 0;
}

void removeTemporariesOnSignals() {
    // While the handler runs, no other signal cuts it short.
    sigset_t mask = outsideSignals();
    for (int sig : kFaultSignals) sigaddset(&mask, sig);
    for (int sig : kOutsideSignals) installHandler(sig, mask);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) installHandler(sig, mask);
    for (int sig : kFaultSignals) installHandler(sig, mask);
}

HeldSignals::HeldSignals() {
    const sigset_t held = outsideSignals();
    ::sigprocmask(SIG_BLOCK, &held, &previous);
}

HeldSignals::~HeldSignals() { ::sigprocmask(SIG_SETMASK, &previous, nullptr); }

}  // namespace quorin
