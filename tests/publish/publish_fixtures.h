// Subjects for the published forms: the demo, and small odd files made with the subject writer, each
// with the pages worth comparing against the viewer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/screen.h"
#include "authoring/subject_writer.h"
#include "support/journey.h"

namespace quorin::test {

struct OddSubject {
    std::string name;
    std::string bytes;
};

// Negative pages, a page with its own response position, control bytes in the text, a page that never
// ends, a link into records 1 to 9, and pages that fault (a row above the screen, a link into record 0,
// a response position off the screen).
std::vector<OddSubject> oddSubjects();

// The demo subject that the build makes (build/demo/AUTO.SJT).
std::string demoSubjectPath();

// The keys that take the viewer from the opening to page `number`: F4, the number, Enter.
std::vector<std::string> keysToPage(std::int16_t number);

// The viewer's own run on `folder`/AUTO.SJT: opened by name as the program opens it, the keys fed to
// its response loop, stopped where it waits once they have run out, or where it stops (with the
// notice the program writes then).
struct ViewerRun {
    Screen screen;
    bool stopped = false;
    std::string notice;
};
ViewerRun runViewer(const std::string& folder, const std::vector<std::string>& keys);

}  // namespace quorin::test
