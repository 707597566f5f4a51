// The title screen and the subject prompt, shown when AUTO does not open.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorin {

struct ViewerState;

void showTitleScreen(ViewerState& state);
[[nodiscard]] bool askSubjectName(ViewerState& state);
void clearPromptArea(ViewerState& state);

// The notice for a name of the wrong form, or "" when the prompt takes it. A colon may only stand
// second, after a drive letter, and only then may the name run to ten characters.
std::string nameFormNotice(const std::string& name);

// The longest subject name the prompt takes without a drive (a drive letter and colon add two).
constexpr std::size_t kLongestSubjectName = 8;

// What keeps `name` (UTF-8), typed at the subject prompt just as it stands, from naming the subject
// `name` on the current drive; nothing when the prompt takes it so. The subject list offers only
// such names, and sjt warns of an output file the prompt cannot reach.
struct PromptNameFaults {
    bool empty = false;      // an empty name ends the program
    bool untypable = false;  // a character the name field does not take
    bool fullStop = false;   // refused as an extension
    bool colon = false;      // names a drive, or is refused
    bool tooLong = false;    // more than kLongestSubjectName characters
    bool any() const { return empty || untypable || fullStop || colon || tooLong; }
};
PromptNameFaults promptNameFaults(std::string_view name);

}  // namespace quorin
