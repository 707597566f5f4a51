// Whether the viewer can ever reach a subject file by its name: it opens AUTO.SJT by itself, and any
// other subject only as a name typed at the subject prompt with ".SJT" added. `sjt build` warns of an
// output it could never open.
#pragma once

#include <string>
#include <vector>

namespace quorin {

struct SubjectFileNameAdvice {
    std::vector<std::string> problems;  // why the name cannot be reached; empty when it can
    std::string suggestion;             // a name in the same folder that can, when there are problems
};

// `path` is the file's path; only its last part, the file name, is judged.
SubjectFileNameAdvice adviseSubjectFileName(const std::string& path);

// "PATH: warning: the viewer can never open a file of this name: PROBLEM; PROBLEM. A name like
// SUGGESTION would work." (one line)
std::string subjectFileNameWarning(const std::string& path, const SubjectFileNameAdvice& advice);

}  // namespace quorin
