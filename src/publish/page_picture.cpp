#include "publish/page_picture.h"

#include <vector>

#ifdef QUORIN_HAVE_ANSILOVE
#include <ansilove.h>
#include <dlfcn.h>
#endif

namespace quorin {

std::string textMemory(const Screen& screen) {
    std::string memory;
    memory.reserve(screen.cells.size() * 2);
    for (const Cell& cell : screen.cells) {
        memory += static_cast<char>(cell.code);
        memory += static_cast<char>(cell.attribute);
    }
    return memory;
}

#ifdef QUORIN_HAVE_ANSILOVE

namespace {

// The four functions a picture takes, from the library loaded once a process; `error` says why they
// are not there.
struct Ansilove {
    decltype(&ansilove_init) init = nullptr;
    decltype(&ansilove_binary) binary = nullptr;
    decltype(&ansilove_error) describe = nullptr;
    decltype(&ansilove_clean) clean = nullptr;
    std::string error;
};

const Ansilove& ansilove() {
    static const Ansilove loaded = [] {
        Ansilove a;
        void* library = ::dlopen(QUORIN_ANSILOVE_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (library) {
            a.init = reinterpret_cast<decltype(a.init)>(::dlsym(library, "ansilove_init"));
            a.binary = reinterpret_cast<decltype(a.binary)>(::dlsym(library, "ansilove_binary"));
            a.describe = reinterpret_cast<decltype(a.describe)>(::dlsym(library, "ansilove_error"));
            a.clean = reinterpret_cast<decltype(a.clean)>(::dlsym(library, "ansilove_clean"));
        }
        if (!a.init || !a.binary || !a.describe || !a.clean) {
            const char* why = ::dlerror();
            a.error = std::string("pictures are drawn by libansilove, which cannot be loaded (") +
                      (why ? why : QUORIN_ANSILOVE_SONAME) + "); install it with: apt-get install " +
                      QUORIN_ANSILOVE_PACKAGE;
        }
        return a;
    }();
    return loaded;
}

}  // namespace

Status picturesAvailable() { return ansilove().error.empty() ? Status{} : failed(ansilove().error); }

Status pagePicture(const Screen& screen, std::string& png) {
    const Ansilove& library = ansilove();
    if (!library.error.empty()) return failed(library.error);
    const std::string memory = textMemory(screen);
    std::vector<std::uint8_t> input(memory.begin(), memory.end());
    // A still picture shows blinking text in its visible phase. libansilove takes the blink bit as
    // part of the background (background 0 would come out dark grey), so it is cleared here.
    for (std::size_t i = 1; i < input.size(); i += 2) input[i] &= 0x7F;

    ansilove_ctx context{};
    ansilove_options options{};
    if (library.init(&context, &options) != 0) return failed("libansilove could not start");
    context.buffer = input.data();
    context.length = input.size();
    options.columns = kColumns;
    options.font = ANSILOVE_FONT_CP437;
    options.bits = kPictureCellWidth;
    options.icecolors = false;  // backgrounds 0 to 7 only, as on the PC with blinking on
    options.mode = 0;
    options.scale_factor = 0;

    Status drawn;
    if (library.binary(&context, &options) == 0 && context.png.buffer && context.png.length > 0)
        png.assign(reinterpret_cast<const char*>(context.png.buffer), static_cast<std::size_t>(context.png.length));
    else
        drawn = failed(std::string("libansilove: ") + library.describe(&context));
    // The input is ours, not a mapping of libansilove's: it must not try to unmap it.
    context.buffer = nullptr;
    context.maplen = 0;
    library.clean(&context);
    return drawn;
}

#else

namespace {
constexpr const char* kNoAnsilove =
    "this sjt was built without libansilove; install it (apt-get install libansilove-dev) and build again";
}

Status picturesAvailable() { return failed(kNoAnsilove); }

Status pagePicture(const Screen&, std::string&) { return failed(kNoAnsilove); }

#endif

}  // namespace quorin
