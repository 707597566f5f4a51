// Pages as plain UTF-8 text (`sjt text`), from the viewer's own screens (page_screens.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "publish/page_screens.h"

namespace quorin {

// The pages an export gives, in order: the opening, then each directory page except a page 1 that is
// the opening again.
std::vector<std::size_t> exportedPages(const PublishedSubject& subject);

// The line that introduces a page in `sjt text`:
//   "--- page 7 ---", "--- page 1 (opening) ---",
//   "--- page 20 (the viewer stops here: Illegal function call) ---"
std::string pageHeading(const PageScreen& page);

// One page: its heading, then its 25 screen rows as screenText gives them (code page 437 as the
// Unicode glyphs the terminal shows, trailing blanks trimmed), each ending in a line end.
std::string pageText(const PageScreen& page);

}  // namespace quorin
