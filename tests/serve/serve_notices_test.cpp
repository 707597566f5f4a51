// What sjt serve tells its user: the addresses to open (every one of the machine's for a bind to all
// of them, the loopback first), how to stop it on a terminal, and --open's browser kept off the
// terminal, with a word when none could be opened. Run in tmux, as a user sees it.
#include "serve/serve_notices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "authoring/starter.h"
#include "support/files.h"
#include "support/journey.h"
#include "support/tmux.h"

namespace quorin {
namespace {

using test::TempFolder;

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string word; in >> word;) found.push_back(word);
    return found;
}

TEST(ServeNotices, EveryAddressMeansTheLoopbackFirstThenEachOfTheMachines) {
    // hostname -I: every address of the machine's interfaces that are up, but the loopback and IPv6
    // link-local ones.
    int status = -1;
    const std::vector<std::string> machine = words(test::runCommand("hostname -I", &status));
    ASSERT_EQ(status, 0) << "hostname is needed";
    std::vector<std::string> ipv4{"http://127.0.0.1:8080/"}, both{"http://[::1]:8080/"};
    for (const std::string& address : machine) {
        const bool six = address.find(':') != std::string::npos;
        if (!six) ipv4.push_back("http://" + address + ":8080/");
        both.push_back(six ? "http://[" + address + "]:8080/" : "http://" + address + ":8080/");
    }
    EXPECT_EQ(siteAddresses("0.0.0.0", 8080), ipv4);
    EXPECT_EQ(siteAddresses("::", 8080), both);
    EXPECT_EQ(siteAddresses("127.0.0.1", 8080), std::vector<std::string>{"http://127.0.0.1:8080/"});
    EXPECT_EQ(siteAddresses("::1", 80), std::vector<std::string>{"http://[::1]:80/"});
}

// sjt serve on a starter source in a terminal, with a stand-in xdg-open that says what a desktop-less
// one says (on both its outputs) and ends with `status`, noting the address it was given.
struct ServeOnATerminal {
    TempFolder folder;
    test::TmuxSession session;
    explicit ServeOnATerminal(const std::string& arguments, int status) {
        test::writeFile(folder.file("guide.sjs"), starterSource("guide.sjs"));
        test::writeFile(folder.file("xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"$(dirname \"$0\")/opened\"\n"
                                                 "echo 'www-browser: not found'\necho 'links2: not found' >&2\nexit " +
                                                     std::to_string(status) + "\n");
        ::chmod(folder.file("xdg-open").c_str(), 0755);
        // The pane's shell outlives the Ctrl-C (its trap is a handler, which sjt does not inherit) to
        // tell how sjt ended.
        const std::string line = "trap : INT; PATH=" + test::shellQuote(folder.path) + ":\"$PATH\" " + test::shellQuote(SJT_BINARY) +
                                 " serve guide.sjs " + arguments;
        started = test::startCommand(session, folder.path, line, 120, 20);
    }
    bool started = false;
};

TEST(ServeNotices, OpenKeepsTheOpenersWordsOffTheTerminalAndSaysWhenNoBrowserOpened) {
    for (const int status : {3, 0}) {
        SCOPED_TRACE("xdg-open ends with " + std::to_string(status));
        ServeOnATerminal serve("--open", status);
        ASSERT_TRUE(serve.started) << serve.session.error;
        ASSERT_TRUE(test::waitForText(serve.session, "Press Ctrl-C to stop.", 10000)) << test::paneText(serve.session);
        for (int tries = 0; tries < 500 && test::readFile(serve.folder.file("opened")).empty(); ++tries) usleep(10000);
        const std::string opened = test::readFile(serve.folder.file("opened"));
        ASSERT_EQ(opened.rfind("http://127.0.0.1:", 0), 0u) << opened;
        const std::string cannot = "sjt: --open: no browser could be opened (xdg-open ended with status 3); open " +
                                   opened.substr(0, opened.size() - 1) + " in one yourself";
        if (status != 0) {
            EXPECT_TRUE(test::waitForText(serve.session, cannot, 5000)) << test::paneText(serve.session);
        } else {
            usleep(300000);  // the time a report would take to come
        }
        const std::string pane = test::paneText(serve.session);
        EXPECT_EQ(pane.find("not found"), std::string::npos) << pane;
        EXPECT_EQ(pane.find("no browser could be opened") != std::string::npos, status != 0) << pane;
        EXPECT_EQ(test::paneRow(serve.session, 1), opened.substr(0, opened.size() - 1)) << pane;
        test::sendKeys(serve.session, {"C-c"});
        EXPECT_EQ(test::waitForExit(serve.session), 128 + SIGINT) << test::paneText(serve.session);
    }
}

TEST(ServeNotices, ABindToEveryAddressShowsTheLoopbackAndTheMachinesAddresses) {
    ServeOnATerminal serve("--bind 0.0.0.0", 0);
    ASSERT_TRUE(serve.started) << serve.session.error;
    ASSERT_TRUE(test::waitForText(serve.session, "Press Ctrl-C to stop.", 10000)) << test::paneText(serve.session);
    const std::string first = test::paneRow(serve.session, 1);
    ASSERT_EQ(first.rfind("http://127.0.0.1:", 0), 0u) << test::paneText(serve.session);
    const int port = std::stoi(first.substr(first.rfind(':') + 1));
    const std::vector<std::string> addresses = siteAddresses("0.0.0.0", port);
    for (std::size_t i = 0; i < addresses.size(); ++i)
        EXPECT_EQ(test::paneRow(serve.session, static_cast<int>(i) + 1), addresses[i]);
    EXPECT_EQ(test::paneRow(serve.session, static_cast<int>(addresses.size()) + 1),
              "sjt: listening on 0.0.0.0: whoever reaches this machine can read the site");
    test::sendKeys(serve.session, {"C-c"});
    EXPECT_EQ(test::waitForExit(serve.session), 128 + SIGINT);
}

// Off a terminal there is no one to press Ctrl-C: standard error says nothing of it.
TEST(ServeNotices, NoWordOfCtrlCOffATerminal) {
    TempFolder folder;
    test::writeFile(folder.file("guide.sjs"), starterSource("guide.sjs"));
    const std::string run = "cd " + test::shellQuote(folder.path) + " && { " + test::shellQuote(SJT_BINARY) +
                            " serve guide.sjs >out 2>err & pid=$!; for i in $(seq 100); do [ -s out ] && break; sleep 0.05; done;"
                            " kill -INT $pid; wait $pid; }";
    test::runCommand(run);
    EXPECT_EQ(test::readFile(folder.file("out")).rfind("http://127.0.0.1:", 0), 0u);
    EXPECT_EQ(test::readFile(folder.file("err")), "");
}

}  // namespace
}  // namespace quorin
