/*
 * Sums up one subject file for a list: its header texts, page and record counts, and what
 * checkSubject finds. The first step that fails returns at once with the error set, so the name,
 * title, counts and faults mean something only when the error is empty.
 */
#include "publish/subject_summary.h"

#include "files/input_file.h"
#include "authoring/source_guess.h"
#include "console/cp437.h"
#include "subject/subject_file.h"

namespace quorin {

namespace {

std::string glyphText(std::string_view bytes) {
    std::string out;
    // Without the cast, a byte above 127 would be negative where char is signed.
    for (char c : bytes) out += cp437Glyph(static_cast<std::uint8_t>(c));
    return out;
}

}  // namespace

std::string headerName(const PublishedSubject& subject) { return glyphText(subject.subjectName); }

std::string headerTitle(const PublishedSubject& subject) {
    std::string title = glyphText(subject.title);
    // For a title all of blanks the search gives npos, and npos + 1 wraps to 0, so the whole title
    // is erased.
    title.erase(title.find_last_not_of(' ') + 1);
    return title;
}

int directoryPages(const PublishedSubject& subject) {
    int pages = 0;
    for (const PageRef& page : subject.pages) pages += page.opening ? 0 : 1;
    return pages;
}

// Rounds up: one byte past a full record counts as another, and an empty file has 0.
int recordCount(std::size_t fileBytes) { return static_cast<int>((fileBytes + kRecordSize - 1) / kRecordSize); }

SubjectSummary summarizeSubject(const std::string& path) {
    SubjectSummary summary;
    InputFile input = readSubjectInput(path);
    if (!input.status.ok) return summary.error = input.status.error, summary;
    summary.warning = input.warning;
    if (looksLikeSubjectSource(input.bytes))
        return summary.error = path + " is a subject source, not a subject file (sjt build makes one)", summary;
    PublishedSubject subject;
    if (const Status opened = openPublished(path, {}, subject); !opened.ok) return summary.error = opened.error, summary;
    summary.name = headerName(subject);
    summary.title = headerTitle(subject);
    summary.pages = directoryPages(subject);
    summary.records = recordCount(input.bytes.size());
    summary.faults = checkSubject(input.bytes);
    return summary;
}

}  // namespace quorin
