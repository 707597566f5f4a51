#include "subject/subject_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <gtest/gtest.h>

#include "app/viewer_state.h"
#include "subject/subject_writer.h"
#include "support/journey.h"

namespace quorin {
namespace {

using test::TempFolder;
using test::writeFile;

// A subject file with the given bytes, opened in a fresh state.
struct OpenSubject {
    TempFolder folder;
    ViewerState state;
    explicit OpenSubject(const std::string& bytes) {
        writeFile(folder.file("S.SJT"), bytes);
        state.workingFolder = folder.path;
        EXPECT_TRUE(openSubjectFile(state, "S"));
    }
    ~OpenSubject() { closeSubjectFile(state); }
    const SubjectRecord& read(int record) {
        state.currentRecord = static_cast<std::int16_t>(record);
        readRecord(state);
        return state.subjectFile.buffer;
    }
};

SubjectRecord recordOf(std::initializer_list<std::pair<int, std::string>> pieces) {
    SubjectRecord record{};
    for (const auto& [offset, bytes] : pieces)
        for (std::size_t i = 0; i < bytes.size(); ++i) record[offset + i] = static_cast<std::uint8_t>(bytes[i]);
    return record;
}

ProgramStop stopOf(OpenSubject& subject, int record) {
    try {
        subject.read(record);
    } catch (const ProgramStop& stop) {
        return stop;
    }
    ADD_FAILURE() << "record " << record << " read without a fault";
    return {};
}

TEST(SubjectViews, IntegersAreSignedLittleEndianAndUnaligned) {
    struct Case { std::string bytes; std::int16_t value; };
    for (const Case& c : {Case{"\xFF\xFF", -1}, Case{std::string("\x00\x80", 2), -32768},
                          Case{"\x01\x02", 513}, Case{"\xFF\x7F", 32767}}) {
        SCOPED_TRACE(c.value);
        const std::string& bytes = c.bytes;
        SubjectRecord record = recordOf({{9, bytes}, {254, bytes}});
        EXPECT_EQ(int16At(record, 9), c.value);
        EXPECT_EQ(continuationLink(record), c.value);
    }
}

TEST(SubjectViews, ChoiceTargetBytesAreLowByteFirst) {
    EXPECT_EQ(choiceEntry(recordOf({{8, "1"}, {9, std::string("\x03\x00", 2)}}), 1),
              (ChoiceEntry{'1', 3}));
    EXPECT_EQ(choiceEntry(recordOf({{8, "1"}, {9, std::string("\x00\x03", 2)}}), 1),
              (ChoiceEntry{'1', 768}));
}

TEST(SubjectViews, FieldsSitWhereTheFileFormatPutsThem) {
    // Each field gets a distinct value at its documented offset; every view must find its own.
    SubjectRecord record{};
    for (int i = 0; i < kRecordSize; ++i) record[i] = static_cast<std::uint8_t>(i);
    auto at = [&](int offset) { return static_cast<std::int16_t>(offset | ((offset + 1) << 8)); };

    EXPECT_EQ(headerInteger1(record), at(40));
    EXPECT_EQ(headerInteger2(record), at(42));
    EXPECT_EQ(responseRow(record), at(0));
    EXPECT_EQ(responseColumn(record), at(2));
    EXPECT_EQ(defaultPage(record), at(4));
    EXPECT_EQ(previousMenuPage(record), at(6));
    struct ChoiceCase { int choice; int keyOffset; };
    for (ChoiceCase c : {ChoiceCase{1, 8}, ChoiceCase{2, 11}, ChoiceCase{10, 35}, ChoiceCase{11, 38},
                         ChoiceCase{20, 65}}) {
        SCOPED_TRACE("choice " + std::to_string(c.choice));
        EXPECT_EQ(choiceEntry(record, c.choice), (ChoiceEntry{static_cast<std::uint8_t>(c.keyOffset),
                                                             at(c.keyOffset + 1)}));
    }
    struct SlotCase { int slot; int textOffset; int skipOffset; };
    for (SlotCase c : {SlotCase{1, 0, 80}, SlotCase{2, 82, 162}, SlotCase{3, 164, 244}}) {
        SCOPED_TRACE("slot " + std::to_string(c.slot));
        TextSlot slot = textSlot(record, c.slot);
        ASSERT_EQ(slot.text.size(), 80u);
        EXPECT_EQ(static_cast<std::uint8_t>(slot.text.front()), c.textOffset);
        EXPECT_EQ(static_cast<std::uint8_t>(slot.text.back()), c.textOffset + 79);
        EXPECT_EQ(slot.skipCount, at(c.skipOffset));
    }
    EXPECT_EQ(directoryEntry(record, 1), (DirectoryEntry{at(0), at(2)}));
    EXPECT_EQ(directoryEntry(record, 2), (DirectoryEntry{at(4), at(6)}));
    EXPECT_EQ(directoryEntry(record, 64), (DirectoryEntry{at(252), at(254)}));
    EXPECT_EQ(continuationLink(record), at(254));  // the same bytes as entry 64's record number
}

TEST(SubjectViews, TitleIsAlwaysFortyBytesTrailingBlanksAndZerosIncluded) {
    SubjectRecord record = recordOf({{0, "Short  "}, {40, "x"}});
    std::string_view text = title(record);
    ASSERT_EQ(text.size(), 40u);
    EXPECT_EQ(text.substr(0, 7), "Short  ");
    EXPECT_EQ(text.substr(7), std::string(33, '\0'));
}

TEST(SubjectFileName, AppendsTheExtensionToTheNameAsTyped) {
    EXPECT_EQ(subjectFileName("AUTO"), "AUTO.SJT");
    EXPECT_EQ(subjectFileName("a:Intro"), "a:Intro.SJT");
}

TEST(ReadRecord, ZeroLengthFileReadsAsZerosEverywhere) {
    OpenSubject subject("");
    for (int record : {1, 2, 9, 10, 11, 32767}) {
        SCOPED_TRACE("record " + std::to_string(record));
        subject.state.subjectFile.buffer.fill(0xAA);
        EXPECT_EQ(subject.read(record), SubjectRecord{});
    }
    EXPECT_EQ(subject.state.nextRecord, 0);
}

TEST(ReadRecord, MissingBytesOfAShortLastRecordReadAsZero) {
    // Eleven whole records of 0x11 then 100 bytes of 0x22: record 12 is partly there.
    std::string bytes = std::string(11 * 256, '\x11') + std::string(100, '\x22');
    OpenSubject subject(bytes);
    const SubjectRecord& record = subject.read(12);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(record[i], i < 100 ? 0x22 : 0) << "byte " << i;
    }
    EXPECT_EQ(subject.state.nextRecord, 0);
    subject.read(11);
    EXPECT_EQ(subject.state.nextRecord, 0x1111);
    EXPECT_EQ(subject.read(13), SubjectRecord{});
    EXPECT_EQ(subject.read(32767), SubjectRecord{});
}

TEST(ReadRecord, NextRecordChangesOnlyForRecordsAboveNine) {
    SubjectImage image;
    for (int r = 1; r <= 12; ++r) putLink(image, r, static_cast<std::int16_t>(100 + r));
    putLink(image, 10, -1);
    putLink(image, 11, -32768);
    OpenSubject subject(imageBytes(image));

    subject.read(10);
    EXPECT_EQ(subject.state.nextRecord, -1);
    subject.read(11);
    EXPECT_EQ(subject.state.nextRecord, -32768);
    subject.read(12);
    EXPECT_EQ(subject.state.nextRecord, 112);
    for (int record = 1; record <= 9; ++record) {
        SCOPED_TRACE("record " + std::to_string(record));
        EXPECT_EQ(continuationLink(subject.read(record)), 100 + record);
        EXPECT_EQ(subject.state.nextRecord, 112);
    }
}

TEST(ReadRecord, RecordsBelowOneFaultAndLeaveTheBufferAlone) {
    OpenSubject subject(std::string(256, '\x5A'));
    SubjectRecord before = subject.read(1);
    subject.state.nextRecord = 7;

    ProgramStop zero = stopOf(subject, 0);
    EXPECT_EQ(zero.kind, StopKind::Fault);
    EXPECT_EQ(zero.notice, "Bad record number");
    for (int record : {-1, -32768}) {
        SCOPED_TRACE("record " + std::to_string(record));
        ProgramStop negative = stopOf(subject, record);
        EXPECT_EQ(negative.kind, StopKind::Fault);
        EXPECT_EQ(negative.notice, "Illegal function call");
    }
    EXPECT_EQ(subject.state.subjectFile.buffer, before);
    EXPECT_EQ(subject.state.nextRecord, 7);
}

TEST(ReadRecord, EveryCallReadsTheFileAndReplacesTheWholeBuffer) {
    std::string bytes = std::string(10 * 256, '\x33');
    OpenSubject subject(bytes);
    EXPECT_EQ(subject.read(10)[0], 0x33);
    // The file changes under the open descriptor: the same record read again shows the change.
    writeFile(subject.folder.file("S.SJT"), std::string(9 * 256, '\x33') + std::string(10, '\x44'));
    const SubjectRecord& record = subject.read(10);
    EXPECT_EQ(record[0], 0x44);
    EXPECT_EQ(record[10], 0);
    EXPECT_EQ(record[255], 0);
}

TEST(ReadRecord, AFailingReadIsADiskMediaError) {
    TempFolder folder;
    ViewerState state;
    // A descriptor that cannot be read from as a file: a directory (EISDIR).
    state.subjectFile.fd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(state.subjectFile.fd, 0);
    state.currentRecord = 1;
    try {
        readRecord(state);
        ADD_FAILURE() << "read of a directory did not fault";
    } catch (const ProgramStop& stop) {
        EXPECT_EQ(stop.kind, StopKind::Fault);
        EXPECT_EQ(stop.notice, "Disk Media Error");
    }
    closeSubjectFile(state);
    EXPECT_EQ(state.subjectFile.fd, -1);
}

TEST(ReadRecord, ReadErrorsSplitIntoNotReadyAndMediaError) {
    struct Case { const char* name; int error; Fault fault; };
    for (Case c : {Case{"ENXIO", ENXIO, Fault::DiskNotReady}, Case{"ENODEV", ENODEV, Fault::DiskNotReady},
                   Case{"ENOMEDIUM", ENOMEDIUM, Fault::DiskNotReady},
                   Case{"ENOTCONN", ENOTCONN, Fault::DiskNotReady},
                   Case{"EIO", EIO, Fault::DiskMediaError}, Case{"EISDIR", EISDIR, Fault::DiskMediaError},
                   Case{"EBADF", EBADF, Fault::DiskMediaError}, Case{"EINVAL", EINVAL, Fault::DiskMediaError}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(faultForReadError(c.error), c.fault);
    }
}

// The lowest free descriptor: if an operation leaks one, the next call gives a higher number.
int lowestFreeDescriptor() {
    int fd = ::dup(0);
    ::close(fd);
    return fd;
}

TEST(SubjectFileOpen, ExistenceTestLeavesNothingOpenAndOpenKeepsOneDescriptor) {
    TempFolder folder;
    writeFile(folder.file("S.SJT"), "");
    ViewerState state;
    state.workingFolder = folder.path;
    int freeBefore = lowestFreeDescriptor();
    EXPECT_TRUE(subjectExists(state, "S"));
    EXPECT_FALSE(subjectExists(state, "T"));
    EXPECT_EQ(lowestFreeDescriptor(), freeBefore);

    ASSERT_TRUE(openSubjectFile(state, "S"));
    EXPECT_EQ(state.subjectFile.fd, freeBefore);
    EXPECT_FALSE(openSubjectFile(state, "T"));
    EXPECT_EQ(state.subjectFile.fd, freeBefore);  // a failed open leaves the open file alone
    closeSubjectFile(state);
    closeSubjectFile(state);  // closing twice is harmless
    EXPECT_EQ(lowestFreeDescriptor(), freeBefore);
}

}  // namespace
}  // namespace quorin
