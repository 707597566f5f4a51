// Telling a subject source from a subject file, so that `sjt check` given a source can say so instead
// of reporting the text as a subject's records.
#pragma once

#include <string_view>

namespace quorin {

// True when the bytes read as source text: no zero byte (every subject file of ten records or more
// holds many, in its header and directory) and a first statement that the source reader knows.
bool looksLikeSubjectSource(std::string_view bytes);

}  // namespace quorin
