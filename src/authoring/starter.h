// sjt new: a starter subject source an author can build, look at and change, with a comment on every
// statement it uses.
#pragma once

#include <string>
#include <string_view>

namespace quorin {

// NAME -> NAME.sjs (a name already ending in .sjs is kept as it is).
std::string starterSourcePath(std::string_view name);

// The starter's text: a menu page leading to two pages, with a default page, a previous menu, an
// answer field of its own and a comment on each statement. Its title is the file's base name when
// that makes a plain title, else a general one.
std::string starterSource(std::string_view path);

}  // namespace quorin
