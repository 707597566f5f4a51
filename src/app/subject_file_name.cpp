/*
 * Tests whether a file name could be typed at the subject prompt, and offers a replacement when it
 * could not. The folder and the ending are split off, promptNameFaults judges the stem that
 * remains, and the faults it finds become phrases in the advice. The suggestion is cut from that
 * same stem afterwards, so the phrases that quote the stem have to be made first. The warning line
 * is then put together from the finished advice.
 */
#include "app/subject_file_name.h"

#include <cstdio>
#include <string_view>

#include "app/title_screen.h"
#include "console/field_editor.h"
#include "subject/host_files.h"
#include "subject/subject_file.h"

namespace quorin {

namespace {

// The characters of a UTF-8 name that no one can type at the prompt, each once: a control byte as
// \xHH, anything else as itself.
std::string untypableCharacters(std::string_view name) {
    std::string found;
    for (std::size_t i = 0; i < name.size();) {
        // Continuation bytes (10xxxxxx) join the byte before them, so a two-byte letter is tested
        // and shown as one character.
        std::size_t length = 1;
        while (i + length < name.size() && (static_cast<unsigned char>(name[i + length]) & 0xC0) == 0x80) ++length;
        const unsigned char first = static_cast<unsigned char>(name[i]);
        std::string shown(name.substr(i, length));
        i += length;
        if (length == 1 && textFieldAccepts(first)) continue;
        if (length == 1 && first < 0x80) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", first);
            shown = hex;
        }
        // The space is a reliable separator: a refused single byte below 0x80, a space included,
        // is already in \xHH form here.
        if (found.find(shown) == std::string::npos) found += (found.empty() ? "" : " ") + shown;
    }
    return found;
}

std::size_t characterCount(std::string_view utf8) {
    std::size_t count = 0;
    // Counts the bytes that start a character, as promptNameFaults does, so the number in the
    // message agrees with the limit that was tested.
    for (unsigned char c : utf8) count += (c & 0xC0) != 0x80;
    return count;
}

}  // namespace

SubjectFileNameAdvice adviseSubjectFileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // The slash stays with the folder, so "out/demo.sjt" splits into "out/" and "demo.sjt" and the
    // suggestion can be appended directly.
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string fileName = path.substr(folder.size());

    // The prompt adds ".SJT"; the file is found ignoring the case of its letters.
    const std::string ending = subjectFileName("");
    const std::string_view name = fileName;
    const bool endsRight =
        name.size() >= ending.size() && equalIgnoringCase(name.substr(name.size() - ending.size()), ending);
    std::string stem = endsRight ? fileName.substr(0, fileName.size() - ending.size()) : fileName;

    // Without the ending the whole name is judged for what it holds, not for its length or its dots.
    const PromptNameFaults faults = promptNameFaults(stem);
    SubjectFileNameAdvice advice;
    if (!endsRight) advice.problems.push_back("it does not end in " + ending);
    if (endsRight && faults.empty) advice.problems.push_back("there is no name before " + ending);
    if (faults.untypable) {
        const std::string untypable = untypableCharacters(stem);
        const bool several = untypable.find(' ') != std::string::npos;
        advice.problems.push_back(std::string("the subject prompt cannot take the character") + (several ? "s " : " ") +
                                  untypable);
    }
    if (endsRight && faults.fullStop) advice.problems.push_back("the subject prompt refuses a full stop in a name");
    if (faults.colon) advice.problems.push_back("a colon typed at the subject prompt names a drive");
    if (endsRight && faults.tooLong)
        advice.problems.push_back("the name before " + ending + " has " + std::to_string(characterCount(stem)) +
                                  " characters, and the subject prompt takes at most " +
                                  std::to_string(kLongestSubjectName));
    // A name without problems leaves the suggestion empty.
    if (advice.problems.empty()) return advice;

    // Without the .SJT ending, the last extension (if any) is what the author meant instead.
    if (!endsRight) {
        const std::size_t dot = stem.rfind('.');
        // "notes.txt" is cut to "notes". A dot in first place is no extension: ".profile" stays
        // whole here and loses only its dot below.
        if (dot != std::string::npos && dot > 0) stem.resize(dot);
    }
    // Keeps what the prompt takes, in capitals, up to the length limit: "my notes.v2" becomes
    // "MYNOTESV".
    std::string base;
    for (unsigned char c : stem) {
        if (!textFieldAccepts(c) || c == ' ' || c == '.' || c == ':') continue;
        base += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
        if (base.size() == kLongestSubjectName) break;
    }
    if (base.empty()) base = "SUBJECT";
    advice.suggestion = folder + subjectFileName(base);
    return advice;
}

// Call this only when the advice holds problems; otherwise both the reasons and the suggested name
// would be blank.
std::string subjectFileNameWarning(const std::string& path, const SubjectFileNameAdvice& advice) {
    std::string text = path + ": warning: the viewer can never open a file of this name: ";
    for (std::size_t i = 0; i < advice.problems.size(); ++i) text += (i ? "; " : "") + advice.problems[i];
    return text + ". A name like " + advice.suggestion + " would work.";
}

}  // namespace quorin
