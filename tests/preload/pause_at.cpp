// Loaded into sjt by a test (LD_PRELOAD): when QUORIN_PAUSE_FLAG names a file, the first call of the
// kind QUORIN_PAUSE_AT names ("flush": fsync or syncfs, the default; "swap": renameat2, which puts a
// folder output in place) creates that file and then waits until the test removes it. The test can
// then act (send a signal, change the target) at that moment. Not part of the test binary.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

void pauseAt(const char* kind) {
    static bool paused = false;
    const char* const flag = std::getenv("QUORIN_PAUSE_FLAG");
    const char* const at = std::getenv("QUORIN_PAUSE_AT");
    if (paused || flag == nullptr || std::strcmp(at ? at : "flush", kind) != 0) return;
    paused = true;
    const int fd = ::open(flag, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    const timespec step{0, 1000000};
    while (::access(flag, F_OK) == 0) ::nanosleep(&step, nullptr);
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    pauseAt("flush");
    static const auto real = next<int (*)(int)>("fsync");
    return real(fd);
}

extern "C" int syncfs(int fd) {
    pauseAt("flush");
    static const auto real = next<int (*)(int)>("syncfs");
    return real(fd);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
    pauseAt("swap");
    static const auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return real(fromFolder, from, toFolder, to, flags);
}
