#include "publish/page_picture.h"

#include <vector>

#ifdef QUORIN_HAVE_ANSILOVE
#include <ansilove.h>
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

bool picturesAvailable() { return true; }

bool pagePicture(const Screen& screen, std::string& png, std::string& error) {
    const std::string memory = textMemory(screen);
    std::vector<std::uint8_t> input(memory.begin(), memory.end());
    // A still picture shows blinking text in its visible phase. libansilove takes the blink bit as
    // part of the background (background 0 would come out dark grey), so it is cleared here.
    for (std::size_t i = 1; i < input.size(); i += 2) input[i] &= 0x7F;

    ansilove_ctx context{};
    ansilove_options options{};
    if (ansilove_init(&context, &options) != 0) {
        error = "libansilove could not start";
        return false;
    }
    context.buffer = input.data();
    context.length = input.size();
    options.columns = kColumns;
    options.font = ANSILOVE_FONT_CP437;
    options.bits = kPictureCellWidth;
    options.icecolors = false;  // backgrounds 0 to 7 only, as on the PC with blinking on
    options.mode = 0;
    options.scale_factor = 0;

    bool ok = ansilove_binary(&context, &options) == 0 && context.png.buffer && context.png.length > 0;
    if (ok)
        png.assign(reinterpret_cast<const char*>(context.png.buffer), static_cast<std::size_t>(context.png.length));
    else
        error = std::string("libansilove: ") + ansilove_error(&context);
    // The input is ours, not a mapping of libansilove's: it must not try to unmap it.
    context.buffer = nullptr;
    context.maplen = 0;
    ansilove_clean(&context);
    return ok;
}

#else

bool picturesAvailable() { return false; }

bool pagePicture(const Screen&, std::string&, std::string& error) {
    error = "this sjt was built without libansilove; install it (apt-get install libansilove-dev) and build again";
    return false;
}

#endif

}  // namespace quorin
