// A subject source compiled into a subject file on disk: how sjt build, sjt preview and sjt serve all
// make one. The file is written as every output is (files/output_file.h), and only when the source
// has no error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorin {

struct SourceBuild {
    bool written = false;                  // the subject file was made
    std::vector<std::string> diagnostics;  // every error and warning, in line order, as sjt build prints them
    std::vector<std::string> errors;       // the errors among them, and "sjt: " + writeError after them
    std::string writeError;                // "" or why the file could not be written, the source being sound
    std::size_t bytes = 0;                 // the file's size, once written
};

// `text` is the source's, named `sourceName` in the diagnostics; `subjectPath` is the file to make.
SourceBuild buildSourceInto(std::string_view sourceName, std::string_view text, const std::string& subjectPath);

}  // namespace quorin
