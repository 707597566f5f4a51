// Random frames of the kinds a viewer moves between, for checking that the renderer's bytes for one
// frame after another leave a terminal showing the second.
#pragma once

#include <random>
#include <string>

#include "console/screen.h"

namespace quorin::test {

// The kinds, by number: 0 text changed in runs (some in other colours, some of them blanks), 1 rows
// cut (their tail, their start or a stretch inside blanked, in grey or in a colour), 2 the whole
// screen cleared (in grey or in a colour) with a few cells written on it, 3 rows 1 to 24 scrolled up
// with a new row 24, 4 a typed character echoed at the cursor, 5 nothing but the cursor (shown, moved,
// its shape changed). The others also move, show, hide or reshape the cursor now and then.
inline constexpr int kFrameKinds = 6;

// A frame that follows `from`: of `kind`, or of a random kind when `kind` is negative.
Screen nextFrame(const Screen& from, std::mt19937& random, int kind = -1);

// Whether `bytes` hold a CSI sequence ending in `final` with exactly `parameters` ("" for none), or
// with any count when `parameters` is "n" (ECH with any count: "n", 'X').
bool hasControlSequence(const std::string& bytes, const std::string& parameters, char final);

// The frames must take a renderer through these forms: EL, EL 1, ECH, ED, ED 2, LF, BS and CR.
// Empty when they all appear in `bytes`, else the first that is missing.
std::string missingForm(const std::string& bytes);

}  // namespace quorin::test
