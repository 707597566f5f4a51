/*
 * Finds subject files, reads their fixed-size records into the single buffer in the viewer state,
 * and decodes fields from them. A file must be opened and currentRecord set before readRecord is
 * called; the decoders then work on the buffer. They don't check what kind of record they are
 * given, so the caller must pick the decoder that fits the record number.
 */
#include "subject/subject_file.h"

#include <cerrno>

#include "app/viewer_state.h"
#include "console/fault.h"
#include "subject/host_files.h"
#include "subject/host_system.h"

namespace quorin {

namespace {

// The view points into the record itself, so refilling that record changes the text seen through
// it.
std::string_view bytesAt(const SubjectRecord& record, int offset, int width) {
    return {reinterpret_cast<const char*>(record.data()) + offset, static_cast<std::size_t>(width)};
}

}  // namespace

std::int16_t int16At(const SubjectRecord& record, int offset) {
    // The low byte comes first: 2C 01 gives 300, and FF FF gives 65535, which the signed cast
    // turns into -1.
    auto value = static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8));
    return static_cast<std::int16_t>(value);
}

std::string_view title(const SubjectRecord& record) { return bytesAt(record, kTitleOffset, kTitleWidth); }
std::int16_t headerInteger1(const SubjectRecord& record) { return int16At(record, kHeaderInteger1Offset); }
std::int16_t headerInteger2(const SubjectRecord& record) { return int16At(record, kHeaderInteger2Offset); }

DirectoryEntry directoryEntry(const SubjectRecord& record, int entry) {
    // Entry 64 takes bytes 252 to 255, exactly the end of the record.
    return {int16At(record, entryPageOffset(entry)), int16At(record, entryRecordOffset(entry))};
}

std::int16_t responseRow(const SubjectRecord& record) { return int16At(record, kResponseRowOffset); }
std::int16_t responseColumn(const SubjectRecord& record) { return int16At(record, kResponseColumnOffset); }
std::int16_t defaultPage(const SubjectRecord& record) { return int16At(record, kDefaultPageOffset); }
std::int16_t previousMenuPage(const SubjectRecord& record) { return int16At(record, kPreviousMenuPageOffset); }

ChoiceEntry choiceEntry(const SubjectRecord& record, int choice) {
    return {record[choiceKeyOffset(choice)], int16At(record, choiceTargetOffset(choice))};
}

TextSlot textSlot(const SubjectRecord& record, int slot) {
    return {bytesAt(record, slotTextOffset(slot), kTextWidth), int16At(record, slotSkipOffset(slot))};
}

std::int16_t continuationLink(const SubjectRecord& record) { return int16At(record, kLinkOffset); }

std::string subjectFileName(const std::string& subjectName) { return subjectName + ".SJT"; }

bool subjectExists(const ViewerState& state, const std::string& subjectName) {
    std::optional<std::string> path = subjectFilePath(state, subjectName);
    if (!path) return false;
    int fd = openRegularFile(*path);
    if (fd < 0) return false;
    closeRegularFile(fd);
    return true;
}

bool openSubjectFile(ViewerState& state, const std::string& subjectName) {
    std::optional<std::string> path = subjectFilePath(state, subjectName);
    if (!path) return false;
    int fd = openRegularFile(*path);
    if (fd < 0) return false;
    // The old file is closed only once the new one is open, so a failed open leaves the current
    // subject usable.
    closeSubjectFile(state);
    state.subjectFile.fd = fd;
    return true;
}

void closeSubjectFile(ViewerState& state) {
    closeRegularFile(state.subjectFile.fd);
    state.subjectFile.fd = -1;
}

Fault faultForReadError(int error) {
    switch (error) {
        // The device or its medium is gone, or a remote one stopped answering: the drive is not ready.
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM:
        case ENOTCONN:
        case ETIMEDOUT:
        case ESTALE:
            return Fault::DiskNotReady;
        default:
            return Fault::DiskMediaError;
    }
}

void readRecord(ViewerState& state) {
    std::int16_t record = state.currentRecord;
    if (record == 0) raiseFault(Fault::BadRecordNumber);
    if (record < 0) raiseFault(Fault::IllegalFunctionCall);

    SubjectRecord& buffer = state.subjectFile.buffer;
    // Clearing comes before the read so that a short record can't keep bytes of the one before it;
    // a link past the end of the file then decodes as 0.
    buffer.fill(0);
    // Only what the file holds is read; the rest of the record stays zero.
    const long long offset = static_cast<long long>(kRecordSize) * (record - 1);
    // Record 1 starts at byte 0 and record 10 at 256 * 9 = 2304.
    if (readFileAt(state.subjectFile.fd, buffer.data(), buffer.size(), offset) < 0)
        raiseFault(faultForReadError(errno));

    // In a directory record, bytes 254 and 255 are the record number of entry 64, not a link, so
    // nextRecord keeps its earlier value there.
    if (record > 9) state.nextRecord = continuationLink(buffer);
}

}  // namespace quorin
