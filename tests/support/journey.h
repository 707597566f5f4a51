// Headless journeys: the whole program on a fixture folder with a script of keys.
#pragma once

#include <string>
#include <vector>

#include "app/program_driver.h"
#include "app/viewer_state.h"
#include "console/keys.h"

namespace quorin::test {

struct Journey {
    RunResult result;
    Screen screen;  // the screen as the run left it
    int beeps = 0;
    std::string text() const { return screenText(screen); }
    std::string row(int r) const { return rowText(screen, r); }
};

// Keys are key texts ("3", kEnter, functionKey(1)); a string of several ordinary characters in one
// element is split into one key per byte by typed().
Journey runJourney(const std::string& folder, const std::vector<std::string>& keys);

// "abc" -> {"a", "b", "c"}
std::vector<std::string> typed(const std::string& characters);
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b);

// The control codes that the console shows as glyphs (all of 1 to 31 but 7, 9, 10, 12, 13, 28 and 29,
// which act on the screen, and 127): a title or row of them must reach the terminal only as glyphs.
inline std::string glyphOnlyControlBytes() {
    std::string bytes;
    for (int code : {1, 2, 3, 4, 5, 6, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 30, 31, 127})
        bytes += static_cast<char>(code);
    return bytes;
}

// A fresh empty folder under the system's temporary directory, removed by the destructor.
struct TempFolder {
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string path;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

void writeFile(const std::string& path, const std::string& bytes);

}  // namespace quorin::test
