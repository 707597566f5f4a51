// How a call of sjt's library went: done, or why not. The one shape every call that can fail gives
// its caller, so that each message says what failed and why, with the system's reason where there is
// one ("cannot write SITE/index.html: No space left on device").
#pragma once

#include <string>

namespace quorin {

struct Status {
    bool ok = true;
    std::string error;    // when not ok: what failed and why, naming the file or the thing
    int systemError = 0;  // the errno behind it, or 0 when the reason is not the system's
};

// A failure told in words alone.
Status failed(std::string error);
// A failure of the system's: `what` ("cannot read FILE") then its reason for `error` (an errno).
Status systemFailed(const std::string& what, int error);

}  // namespace quorin
