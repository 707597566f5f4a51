/*
 * Turns a subject's name into the path of an existing file. subjectFilePath splits off the drive
 * letter, driveFolder picks the folder for it, and findRegularFile looks there for the name, first
 * exactly and then without regard to case. A failure at any step comes back as nullopt.
 */
#include "subject/host_files.h"

#include <algorithm>

#include "app/viewer_state.h"
#include "subject/host_system.h"

namespace quorin {

namespace {

// Works on ASCII ranges alone, so the result does not depend on the locale and bytes above 127
// stay as they are.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool isAsciiLetter(char c) { return asciiLower(c) >= 'a' && asciiLower(c) <= 'z'; }

}  // namespace

std::optional<std::string> driveFolder(const ViewerState& state, std::string_view driveLetterOrEmpty) {
    if (driveLetterOrEmpty.empty() || driveLetterOrEmpty == "*") return state.workingFolder;
    if (driveLetterOrEmpty.size() != 1 || !isAsciiLetter(driveLetterOrEmpty[0])) return std::nullopt;
    // Upper case first, so that "a:" and "A:" always name the same folder.
    char letter = driveLetterOrEmpty[0];
    for (char name : {asciiUpper(letter), asciiLower(letter)}) {
        std::string path = state.workingFolder + "/" + name;
        if (isFolder(path)) return path;
    }
    return std::nullopt;
}

// The sizes must be compared first: std::equal reads as many bytes of b as a has.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

std::optional<std::string> findRegularFile(const std::string& folder, const std::string& fileName) {
    std::string exact = folder + "/" + fileName;
    if (isRegularFile(exact)) return exact;
    std::optional<std::vector<std::string>> names = regularFileNames(folder);
    if (!names) return std::nullopt;
    // Byte order rather than directory order, so the same folder always gives the same file.
    std::optional<std::string> best;
    // Asked for "AB.SJT" in a folder holding "aB.SJT" and "Ab.SJT", this picks "Ab.SJT", since 'A'
    // (65) sorts before 'a' (97).
    for (const std::string& name : *names)
        if (equalIgnoringCase(name, fileName) && (!best || name < *best)) best = name;
    if (!best) return std::nullopt;
    return folder + "/" + *best;
}

std::optional<std::string> subjectFilePath(const ViewerState& state, const std::string& subjectName) {
    std::string_view drive;
    std::string_view name = subjectName;
    // "a:NOTES" gives drive "a" and name "NOTES"; "1:NOTES" is refused. Without a colon in second
    // place, drive stays empty, which driveFolder takes as the working folder.
    if (name.size() >= 2 && name[1] == ':') {
        if (!isAsciiLetter(name[0])) return std::nullopt;
        drive = name.substr(0, 1);
        name.remove_prefix(2);
    }
    // Tested after the drive is removed, so "a:/x" is refused too. A zero byte would end the path
    // early in the system calls.
    if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::optional<std::string> folder = driveFolder(state, drive);
    if (!folder) return std::nullopt;
    return findRegularFile(*folder, subjectFileName(std::string(name)));
}

}  // namespace quorin
