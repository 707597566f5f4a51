// The one rounding rule of the viewer: to the nearest integer, halves away from zero (0.5 gives 1,
// -0.5 gives -1). Used for the header's title column, the page number typed at F4 and the notice
// column, so all three agree.
#pragma once

#include <cmath>

namespace quorin {

// std::round is exactly "halves away from zero"; halves of small integers are exact in a double.
inline int roundHalfAwayFromZero(double value) { return static_cast<int>(std::round(value)); }

}  // namespace quorin
