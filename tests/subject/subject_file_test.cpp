#include "subject/subject_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <gtest/gtest.h>

#include "app/viewer_state.h"
#include "subject/page_walk.h"
#include "authoring/subject_writer.h"
#include "support/journey.h"
#include "viewer/browse_support.h"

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

// Every field put at its byte offset by hand, as docs/subject-format.md places it, and found there by
// the viewer: the title in the header row, entry 64 of the last directory record, a choice at each end
// of the list, the default page, the slots of a first and a continuation record with their skip
// counts, the link, and a page's own response position.
TEST(SubjectLayout, FieldsPlacedByHandAtTheirOffsetsShowWhereTheReaderExpects) {
    SubjectImage image;
    putBytes(image, 1, 0, "Placed by hand");
    putInt16(image, 2, 0, 1);  // directory record 1, entry 1: page 1 at record 10
    putInt16(image, 2, 2, 10);
    putInt16(image, 9, 252, 77);  // directory record 8, entry 64: page 77 at record 11
    putInt16(image, 9, 254, 11);
    putInt16(image, 10, 4, 77);  // default page
    putBytes(image, 10, 8, "k");  // choice 1: key, then its target
    putInt16(image, 10, 9, 5);
    putBytes(image, 10, 65, "z");  // choice 20
    putInt16(image, 10, 66, 77);
    putBytes(image, 10, 82, "first page, slot 2");
    putInt16(image, 10, 162, 1);  // skip one row
    putBytes(image, 10, 164, "first page, slot 3");
    putInt16(image, 11, 0, 5);  // page 77: its own response field at row 5, column 10
    putInt16(image, 11, 2, 10);
    putBytes(image, 11, 82, "page 77, slot 2");
    putBytes(image, 11, 164, "page 77, slot 3");
    putInt16(image, 11, 254, 12);  // link
    putBytes(image, 12, 0, "continuation, slot 1");
    putInt16(image, 12, 80, 2);
    putBytes(image, 12, 82, "continuation, slot 2");
    const std::string bytes = imageBytes(image);

    auto browse = test::openBytes(bytes);
    EXPECT_EQ(browse->row(1).substr(19, 14), "Placed by hand");
    EXPECT_EQ(browse->line(3), "first page, slot 2");
    EXPECT_EQ(browse->line(4), "");
    EXPECT_EQ(browse->line(5), "first page, slot 3");

    struct Way {
        const char* name;
        std::vector<std::string> keys;
    };
    for (const Way& way : {Way{"choice 20", {"z", kEnter}}, Way{"the default page", {kEnter}}}) {
        SCOPED_TRACE(way.name);
        auto page = test::openBytes(bytes);
        test::press(*page, way.keys);
        EXPECT_EQ(page->line(1).substr(70), "Page:  77");
        EXPECT_EQ(page->line(3), "page 77, slot 2");
        EXPECT_EQ(page->line(4), "page 77, slot 3");
        EXPECT_EQ(page->line(5), "continuat.on, slot 1");  // the empty field over column 10
        EXPECT_EQ(page->line(8), "continuation, slot 2");
        EXPECT_EQ(cursorRow(page->state.console), 5);
        EXPECT_EQ(cursorColumn(page->state.console), 10);
    }
    auto other = test::openBytes(bytes);
    test::press(*other, {"k", kEnter});  // choice 1 leads to page 5, which is not listed
    EXPECT_NE(screenText(other->screen()).find("DESTINATION PAGE NUMBER NOT SPECIFIED OR INVALID"), std::string::npos);
}

TEST(SubjectViews, TitleIsAlwaysFortyBytesTrailingBlanksAndZerosIncluded) {
    SubjectRecord record = recordOf({{0, "Short  "}, {40, "x"}});
    std::string_view text = title(record);
    ASSERT_EQ(text.size(), 40u);
    EXPECT_EQ(text.substr(0, 7), "Short  ");
    EXPECT_EQ(text.substr(7), std::string(33, '\0'));
}

// The name is used as typed with the extension added: nothing is trimmed, and an extension typed with
// it is part of the name.
TEST(SubjectFileName, TheFileOpenedIsTheNameAsTypedWithTheExtension) {
    TempFolder folder;
    writeFile(folder.file("Intro.SJT"), std::string(256, 'I'));
    writeFile(folder.file("Intro .SJT"), std::string(256, 'B'));
    writeFile(folder.file("Intro.SJT.SJT"), std::string(256, 'D'));
    struct Case {
        std::string name;
        char firstByte;  // 0: no file opens
    };
    for (const Case& c : {Case{"Intro", 'I'}, Case{"Intro ", 'B'}, Case{"Intro.SJT", 'D'}, Case{"Intr", 0},
                          Case{"Intro.", 0}}) {
        SCOPED_TRACE("\"" + c.name + "\"");
        ViewerState state;
        state.workingFolder = folder.path;
        ASSERT_EQ(openSubjectFile(state, c.name), c.firstByte != 0);
        if (c.firstByte == 0) continue;
        state.currentRecord = 1;
        readRecord(state);
        EXPECT_EQ(state.subjectFile.buffer[0], static_cast<std::uint8_t>(c.firstByte));
        closeSubjectFile(state);
    }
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

// A subject cut at every length, byte by byte: each record reads as the bytes the file still holds and
// zeros for the rest, the same through the viewer's positioned read and the tools' reader, and a
// record above 9 sets the next record from what was read of its link.
TEST(ReadRecord, ASubjectCutAtEveryLengthReadsWhatIsLeftThenZeros) {
    constexpr int kRecords = 12;
    std::string whole;
    for (int i = 0; i < kRecords * kRecordSize; ++i) whole += static_cast<char>((i * 7 + 3) % 251 + 1);
    OpenSubject subject(whole);
    const std::string path = subject.folder.file("S.SJT");
    for (std::size_t length = whole.size() + 1; length-- > 0;) {
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(length)), 0);
        const std::string_view left(whole.data(), length);
        for (int record = 1; record <= kRecords + 1; ++record) {
            SubjectRecord expected{};
            for (int i = 0; i < kRecordSize; ++i) {
                const std::size_t at = static_cast<std::size_t>(record - 1) * kRecordSize + i;
                if (at < length) expected[i] = static_cast<std::uint8_t>(whole[at]);
            }
            subject.state.nextRecord = 1234;
            const SubjectRecord& read = subject.read(record);
            const std::int16_t next = record > 9 ? continuationLink(expected) : 1234;
            if (read != expected || recordOfBytes(left, record) != expected || subject.state.nextRecord != next) {
                ADD_FAILURE() << "record " << record << " of a file cut to " << length << " bytes";
                return;
            }
        }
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

// What the reader is told when a read fails: a device or medium that is gone, or a remote file that
// stopped answering, is a drive that is not ready; anything else a media error.
TEST(ReadRecord, AFailedReadTellsTheReaderNotReadyOrMediaError) {
    struct Case { const char* name; int error; const char* notice; };
    for (Case c : {Case{"ENXIO", ENXIO, "Disk not Ready"}, Case{"ENODEV", ENODEV, "Disk not Ready"},
                   Case{"ENOMEDIUM", ENOMEDIUM, "Disk not Ready"}, Case{"ENOTCONN", ENOTCONN, "Disk not Ready"},
                   Case{"ETIMEDOUT", ETIMEDOUT, "Disk not Ready"}, Case{"ESTALE", ESTALE, "Disk not Ready"},
                   Case{"EIO", EIO, "Disk Media Error"}, Case{"EISDIR", EISDIR, "Disk Media Error"},
                   Case{"EBADF", EBADF, "Disk Media Error"}, Case{"EINVAL", EINVAL, "Disk Media Error"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(faultText(faultForReadError(c.error)), c.notice);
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
