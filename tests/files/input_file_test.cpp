// Reading only regular files, for a reader that must never wait (sjt serve): a FIFO, a device or a
// socket is refused at once, named, with what it is.
#include "files/input_file.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "support/journey.h"

namespace quorin {
namespace {

using test::TempFolder;

TEST(InputFile, OnlyRegularFilesAreReadWhereOnlyTheyWillDo) {
    TempFolder folder;
    test::writeFile(folder.file("guide.sjs"), "page 1\n");
    ASSERT_EQ(::mkfifo(folder.file("pipe.sjs").c_str(), 0600), 0);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, folder.file("socket.sjs").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Case {
        std::string path;
        std::string error;  // "" when it is read
        int systemError = 0;  // the errno behind it, where the reason is the system's
    };
    const Case cases[] = {
        {folder.file("guide.sjs"), ""},
        {folder.file("pipe.sjs"), "it is a FIFO, not a regular file"},  // no writer: an open that waited would hang
        {"/dev/null", "it is a character device, not a regular file"},
        {folder.file("socket.sjs"), "it is a socket, not a regular file"},
        {folder.path, "it is a folder"},
        {folder.file("nothing.sjs"), "No such file or directory", ENOENT},
    };
    ::alarm(20);  // a read that waits ends the test loudly
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const InputFile read = readSourceInput(c.path, Opening::RegularOnly);
        EXPECT_EQ(read.status.ok, c.error.empty());
        EXPECT_EQ(read.status.error, c.error.empty() ? "" : "cannot read " + c.path + ": " + c.error);
        EXPECT_EQ(read.status.systemError, c.systemError);
        EXPECT_EQ(readSubjectInput(c.path, Opening::RegularOnly).status.error, read.status.error);
    }
    ::alarm(0);
    EXPECT_EQ(readSourceInput(folder.file("guide.sjs"), Opening::RegularOnly).bytes, "page 1\n");
    // Any file will do elsewhere: a device is read as what it gives.
    EXPECT_TRUE(readSourceInput("/dev/null").status.ok);
    ::close(listening);
}

}  // namespace
}  // namespace quorin
