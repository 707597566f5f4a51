// Loaded into sjt by a test (LD_PRELOAD): when QUORIN_PAUSED_SYNC names a file, the first fsync or
// syncfs creates that file and then waits until the test removes it, so the test can act (send a
// signal, change the target) at the moment an output is whole in its temporary and not yet in place.
// Not part of the test binary.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace {

void pauseOnce() {
    static bool paused = false;
    const char* const flag = std::getenv("QUORIN_PAUSED_SYNC");
    if (paused || flag == nullptr) return;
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
    pauseOnce();
    static const auto real = next<int (*)(int)>("fsync");
    return real(fd);
}

extern "C" int syncfs(int fd) {
    pauseOnce();
    static const auto real = next<int (*)(int)>("syncfs");
    return real(fd);
}
