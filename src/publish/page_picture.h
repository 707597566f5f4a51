// A page's screen as a picture (`sjt png`): the 25x80 cells drawn with the IBM PC's 8x16 text-mode
// font and its colours by libansilove, 640x400 pixels (8-pixel cells; the cursor is not drawn).
// Blinking text is drawn as it shows in its visible phase: the blink bit never turns into a bright
// background.
#pragma once

#include <string>

#include "console/screen.h"

#include "files/status.h"

namespace quorin {

constexpr int kPictureCellWidth = 8;
constexpr int kPictureCellHeight = 16;
constexpr int kPictureWidth = kColumns * kPictureCellWidth;   // 640
constexpr int kPictureHeight = kRows * kPictureCellHeight;    // 400

// The cells in the PC's text memory layout: per cell its code, then its attribute byte; 160 bytes a
// row, 4000 in all.
std::string textMemory(const Screen& screen);

// Whether pictures can be drawn; when not, why, with what to install: this build was made without
// libansilove's header, or the library cannot be loaded. libansilove (with libgd and every image
// format behind it) is loaded only here, at the first picture, so nothing else sjt does needs it.
Status picturesAvailable();

// The PNG file's bytes in `png`; the reason when libansilove fails or cannot be loaded.
[[nodiscard]] Status pagePicture(const Screen& screen, std::string& png);

}  // namespace quorin
