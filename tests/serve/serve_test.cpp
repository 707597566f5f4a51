// sjt serve as the built program, on a loopback port: what it answers (and refuses), where it listens,
// the browser that reloads as the source changes, clients that are slow or never read, and the end
// at a signal with nothing left behind.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <utility>

#include "authoring/starter.h"
#include "authoring/subject_source.h"
#include "files/fingerprint.h"
#include "serve/http_server.h"
#include "support/captured_run.h"
#include "support/files.h"
#include "support/journey.h"
#include "support/namespaces.h"
#include "support/tmux.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::readFile;
using test::TempFolder;
using test::writeFile;

// `sjt serve ARGUMENTS` as a child with its own TMPDIR (and `environment` besides); the URL it prints,
// its standard error kept in a file. Stopped with SIGINT by stop() or the destructor.
struct ServeRun {
    TempFolder temporary;
    pid_t pid = -1;
    std::string url;
    std::string errFile = temporary.path + ".err";
    int status = -1;
    double endSeconds = 0;  // from the signal to the end

    explicit ServeRun(const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::string>>& environment = {}, bool waitForUrl = true) {
        int out[2];
        if (pipe(out) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, 2);
            setenv("TMPDIR", temporary.path.c_str(), 1);
            for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(SJT_BINARY), const_cast<char*>("serve")};
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(SJT_BINARY, argv.data());
            _exit(127);
        }
        close(out[1]);
        // The URL line, or nothing once it has ended or 10 s have gone by.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        char c = 0;
        pollfd ready{out[0], POLLIN, 0};
        while (waitForUrl && Clock::now() < deadline && poll(&ready, 1, 100) >= 0) {
            if (!(ready.revents & (POLLIN | POLLHUP))) continue;
            if (read(out[0], &c, 1) != 1 || c == '\n') break;
            url += c;
        }
        close(out[0]);
    }
    ~ServeRun() {
        stop(SIGINT);
        std::remove(errFile.c_str());
    }
    // The signal sent, the exit waited for (10 s at most: then it is killed, and that is a failure);
    // status keeps what waitpid said.
    void stop(int signalNumber) {
        if (pid <= 0) return;
        const auto sent = Clock::now();
        kill(pid, signalNumber);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() - sent > std::chrono::seconds(10)) {
                ADD_FAILURE() << "sjt serve did not end at signal " << signalNumber;
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            usleep(2000);
        }
        endSeconds = std::chrono::duration<double>(Clock::now() - sent).count();
        pid = -1;
    }
    std::string err() const { return readFile(errFile); }
    int port() const { return std::stoi(url.substr(url.rfind(':') + 1)); }
    std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
};

int connectTo(int port, int receiveBuffer = 0) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A small window, set before connecting, makes a client that never reads stall the server's
    // writes at once.
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Everything the server sends until it closes (or resets) the connection, or until `seconds` have gone
// by; `closed` says which.
std::string readToEnd(int fd, double seconds = 10, bool* closed = nullptr) {
    std::string answer;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    if (closed) *closed = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ready{fd, POLLIN, 0};
        if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) break;
        char buffer[16384];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            if (closed) *closed = n == 0 || errno == ECONNRESET;
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer;
}

struct Reply {
    int status = 0;  // 0: no answer
    std::string head;
    std::string body;
    // A header's value ("" when it is not there); names compared as they are written here.
    std::string header(const std::string& name) const {
        const std::size_t at = head.find("\r\n" + name + ": ");
        if (at == std::string::npos) return "";
        const std::size_t from = at + name.size() + 4;
        return head.substr(from, head.find("\r\n", from) - from);
    }
};

// A request sent as it stands (no client tidies it), on a connection of its own.
Reply exchange(int port, const std::string& request) {
    Reply reply;
    const int fd = connectTo(port);
    if (fd < 0 || !sendAll(fd, request)) {
        if (fd >= 0) close(fd);
        return reply;
    }
    const std::string answer = readToEnd(fd);
    close(fd);
    const std::size_t end = answer.find("\r\n\r\n");
    if (answer.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return reply;
    reply.status = std::stoi(answer.substr(9, 3));
    reply.head = answer.substr(0, end + 2);
    reply.body = answer.substr(end + 4);
    return reply;
}

Reply ask(const ServeRun& serve, const std::string& path, const std::string& method = "GET",
          const std::string& extraHeaders = "") {
    return exchange(serve.port(), method + " " + path + " HTTP/1.1\r\nHost: " + serve.host() +
                                      "\r\nConnection: close\r\n" + extraHeaders + "\r\n");
}

bool connects(const char* ip, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, ip, &address.sin_addr);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// Asks for the status until `wanted` is in it, for 5 s at most; the last status given.
std::string statusUntil(const ServeRun& serve, const std::string& wanted) {
    std::string status;
    for (int tries = 0; tries < 500 && status.find(wanted) == std::string::npos; ++tries) {
        usleep(10000);
        status = ask(serve, "/_sjt/status.json?path=/").body;
    }
    return status;
}

struct StarterFolder {
    TempFolder folder;
    std::string source = folder.file("guide.sjs");
    StarterFolder() { writeFile(source, starterSource(source)); }
};

TEST(Serve, AnswersWithTheSiteAndNothingElse) {
    StarterFolder author;
    // The author's own files beside the source are never served, whatever the path says.
    writeFile(author.folder.file("secret.txt"), "secret");
    ServeRun serve({author.source});
    ASSERT_EQ(serve.url.rfind("http://127.0.0.1:", 0), 0u) << serve.url << serve.err();

    const Reply index = ask(serve, "/");
    EXPECT_EQ(index.status, 200);
    EXPECT_EQ(index.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(index.body.find("<script src=\"/_sjt/reload.js?build=1\"></script>\n</body>"), std::string::npos);
    EXPECT_EQ(index.header("Content-Length"), std::to_string(index.body.size()));
    struct Typed {
        const char* path;
        const char* type;
    };
    for (const Typed& t : {Typed{"/page2.html", "text/html; charset=utf-8"}, Typed{"/screen.css", "text/css; charset=utf-8"},
                           Typed{"/screen.js", "text/javascript; charset=utf-8"},
                           Typed{"/_sjt/reload.js", "text/javascript; charset=utf-8"}}) {
        const Reply got = ask(serve, t.path);
        EXPECT_EQ(got.status, 200) << t.path;
        EXPECT_EQ(got.header("Content-Type"), t.type) << t.path;
    }
    const Reply head = ask(serve, "/page2.html", "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(head.header("Content-Length"), std::to_string(ask(serve, "/page2.html").body.size()));

    for (const char* method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
        const Reply refused = ask(serve, "/index.html", method, "Content-Length: 0\r\n");
        EXPECT_EQ(refused.status, 405) << method;
        EXPECT_EQ(refused.header("Allow"), "GET, HEAD") << method;
    }
    const Reply posted = ask(serve, "/index.html", "POST", "Content-Length: 5\r\n\r\nhello");
    EXPECT_EQ(posted.status, 405);
    for (const char* path : {"/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt", "/..%2fsecret.txt",
                             "/page2.html/../../secret.txt", "/.sjt-output", "/..\\secret.txt", "/nothing.html",
                             "/index.html%00.png", "http://127.0.0.1/index.html"}) {
        const Reply missing = ask(serve, path);
        EXPECT_EQ(missing.status, 404) << path;
        EXPECT_EQ(missing.header("Cross-Origin-Resource-Policy"), "same-origin") << path;
        EXPECT_EQ(missing.header("X-Content-Type-Options"), "nosniff") << path;
    }
}

// Nothing for another origin: a Host not the site's (DNS rebinding) is refused, the status script only
// for the site's own pages, and every answer tells the browser same-origin and nosniff.
TEST(Serve, OnlyTheSitesOwnPagesAreAnswered) {
    StarterFolder author;
    ServeRun serve({author.source});
    ASSERT_FALSE(serve.url.empty()) << serve.err();
    const std::string port = std::to_string(serve.port());
    const auto withHost = [&](const std::string& host, const std::string& path = "/", const std::string& more = "") {
        return exchange(serve.port(), "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n" + more +
                                          "\r\n");
    };
    struct Case {
        const char* what;
        Reply reply;
        int status;
    };
    const Case cases[] = {
        {"the address", withHost("127.0.0.1:" + port), 200},
        {"localhost", withHost("localhost:" + port), 200},
        {"another name", withHost("evil.example:" + port), 421},
        {"the address without the port", withHost("127.0.0.1"), 421},
        {"no Host at all", exchange(serve.port(), "GET / HTTP/1.0\r\n\r\n"), 421},
        {"the status for the site's page", withHost("127.0.0.1:" + port, "/_sjt/status.json?path=/", "Sec-Fetch-Site: same-origin\r\n"), 200},
        {"the status for another site's page",
         withHost("127.0.0.1:" + port, "/_sjt/status.json?path=/", "Sec-Fetch-Site: cross-site\r\n"), 403},
        {"the page script for another site's page",
         withHost("127.0.0.1:" + port, "/_sjt/reload.js", "Sec-Fetch-Site: same-site\r\n"), 403},
        {"a head of 101 fields", withHost("127.0.0.1:" + port, "/", [] {
             std::string fields;
             for (int i = 0; i < 100; ++i) fields += "X-" + std::to_string(i) + ": a\r\n";
             return fields;
         }()), 431},
        {"a head over 8 KB", withHost("127.0.0.1:" + port, "/", "X-Long: " + std::string(8200, 'a') + "\r\n"), 431},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.reply.status, c.status) << c.reply.head;
        EXPECT_EQ(c.reply.header("Cross-Origin-Resource-Policy"), "same-origin");
        EXPECT_EQ(c.reply.header("X-Content-Type-Options"), "nosniff");
    }
    // A head far larger than any connection's memory is refused by the server library as it comes.
    // (As a head of 3,000,000 fields once was read whole.)
    const Reply huge = withHost("127.0.0.1:" + port, "/", "X-Huge: " + std::string(1 << 20, 'a') + "\r\n");
    EXPECT_EQ(huge.status, 431);
}

TEST(Serve, ListensOnTheLoopbackAddressOnlyAndOnTheGivenPort) {
    StarterFolder author;
    ServeRun serve({author.source});
    ASSERT_FALSE(serve.url.empty()) << serve.err();
    EXPECT_TRUE(connects("127.0.0.1", serve.port()));
    // Another loopback address reaches any server listening on all of the machine's addresses.
    EXPECT_FALSE(connects("127.0.0.2", serve.port()));

    // The port asked for, and a port that is taken refused in one line.
    const int taken = serve.port();
    serve.stop(SIGINT);
    ServeRun again({author.source, "--port", std::to_string(taken)});
    EXPECT_EQ(again.url, "http://127.0.0.1:" + std::to_string(taken) + "/") << again.err();
    ServeRun second({author.source, "--port", std::to_string(taken)});
    EXPECT_EQ(second.url, "");
    second.stop(SIGINT);
    EXPECT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 1) << second.status;
    // The system's own reason, not a guess at it.
    EXPECT_EQ(second.err(), "sjt: cannot listen on 127.0.0.1:" + std::to_string(taken) + ": Address already in use\n");
    EXPECT_TRUE(fs::is_empty(second.temporary.path));
}

// The children of a process, from /proc.
std::string childrenOf(pid_t pid) {
    return readFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
}

TEST(Serve, OpenStartsTheBrowserOnTheSiteAndAPathThatIsNoFileIsRefused) {
    StarterFolder author;
    // A stand-in for the desktop's xdg-open, first on the PATH, notes what it was given.
    TempFolder bin;
    writeFile(bin.file("xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/opened\"\n");
    ASSERT_EQ(chmod(bin.file("xdg-open").c_str(), 0755), 0);
    const std::string path = getenv("PATH");
    ServeRun serve({author.source, "--open"}, {{"PATH", bin.path + ":" + path}});
    ASSERT_FALSE(serve.url.empty()) << serve.err();
    for (int tries = 0; tries < 500 && readFile(bin.file("opened")).empty(); ++tries) usleep(10000);
    EXPECT_EQ(readFile(bin.file("opened")), serve.url + "\n");
    // The browser's starter, once it has ended, is reaped: serve is left with no child.
    for (int tries = 0; tries < 500 && !childrenOf(serve.pid).empty(); ++tries) usleep(10000);
    EXPECT_EQ(childrenOf(serve.pid), "");

    TempFolder other;
    ASSERT_EQ(mkfifo(other.file("pipe.sjs").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {author.folder.file("gide.sjs"), "No such file or directory"},
        {other.file("pipe.sjs"), "it is a FIFO, not a regular file"},
        {"/dev/null", "it is a character device, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ServeRun refused({c.path});
        refused.stop(SIGINT);
        EXPECT_EQ(refused.url, "");
        EXPECT_TRUE(WIFEXITED(refused.status) && WEXITSTATUS(refused.status) == 1) << refused.status;
        EXPECT_EQ(refused.err(), "sjt: cannot read " + c.path + ": " + c.error + "\n");
        EXPECT_TRUE(fs::is_empty(refused.temporary.path));
    }
}

TEST(Serve, ASaveReloadsTheBrowserOnItsPageAndAnErrorShowsOnIt) {
    StarterFolder author;
    ServeRun serve({author.source});
    ASSERT_FALSE(serve.url.empty()) << serve.err();
    const std::string script = std::string(QUORIN_SOURCE_DIR) + "/tests/web/serve_check.mjs";
    const test::CapturedRun browser = test::runCapturing({"node", script, serve.url, author.source});
    EXPECT_EQ(browser.status, 0) << browser.err << browser.out
                                 << "(are node, chromium and tests/web/node_modules there? make setup)";
    // The terminal had the error too, as sjt build prints it.
    EXPECT_NE(serve.err().find(author.source + ":33:9: error: the default page 9 is not defined\n"), std::string::npos)
        << serve.err();
}

TEST(Serve, AFolderIsServedAsOneArchiveWithItsCatalogueAndSearch) {
    StarterFolder author;
    // A subject file of the name the source would make: the file keeps it, the source is kept apart.
    const std::optional<std::string> built = buildSubject(readFile(author.source)).bytes;
    ASSERT_TRUE(built);
    writeFile(author.folder.file("GUIDE.SJT"), *built);
    writeFile(author.folder.file("notes.txt"), "not a subject");
    ServeRun serve({author.folder.path});
    ASSERT_FALSE(serve.url.empty()) << serve.err();
    const Reply index = ask(serve, "/");
    ASSERT_EQ(index.status, 200);
    for (const char* piece : {"<caption>Subjects in", "<search class=\"site-search\"", "href=\"subjects/GUIDE.SJT/index.html\"",
                              "href=\"subjects/guide.sjs/index.html\"", "/_sjt/reload.js?build=1"})
        EXPECT_NE(index.body.find(piece), std::string::npos) << piece << "\n" << index.body;
    EXPECT_EQ(index.body.find("notes.txt"), std::string::npos);
    for (const char* path : {"/subjects/GUIDE.SJT/page2.html", "/subjects/guide.sjs/guide.SJT/page2.html"})
        EXPECT_EQ(ask(serve, path).status, 200) << path;
    // A folder named without its slash is redirected within the site, never to "//NAME" (another host).
    for (const char* path : {"/subjects", "//subjects", "///subjects"}) {
        const Reply moved = ask(serve, path);
        EXPECT_EQ(moved.status, 301) << path;
        EXPECT_EQ(moved.header("Location"), "/subjects/") << path;
    }

    // A broken source among them: its errors as sjt build prints them, naming the author's file, and
    // the last good site still served.
    const std::string broken = author.folder.file("broken.sjs");
    writeFile(broken, "page 1\nchoice 1 -> 2\n");
    const std::string status = statusUntil(serve, "error:");
    EXPECT_NE(status.find("\"build\":1,\"there\":true,\"errors\":\"" + broken + ":2:13: error:"), std::string::npos) << status;
    EXPECT_NE(ask(serve, "/").body.find("href=\"subjects/GUIDE.SJT/index.html\""), std::string::npos);

    // A FIFO of a source's name is refused without waiting for a writer, and named.
    std::remove(broken.c_str());
    ASSERT_EQ(mkfifo(author.folder.file("pipe.sjs").c_str(), 0600), 0);
    const std::string piped = statusUntil(serve, "FIFO");
    EXPECT_NE(piped.find("cannot read " + author.folder.file("pipe.sjs") + ": it is a FIFO, not a regular file"),
              std::string::npos) << piped;
}

// An archive whose subjects are all in subfolders is served as sjt html exports it; a save deep
// in it reaches a page whose question is held, and the next run begins from the site this one left.
TEST(Serve, AnArchiveOfSubfoldersIsServedAndASaveReachesAHeldQuestion) {
    StarterFolder author;
    const std::string source = readFile(author.source);
    std::remove(author.source.c_str());
    fs::create_directories(author.folder.file("disk1/deeper"));
    writeFile(author.folder.file("disk1/deeper/guide.sjs"), source);
    writeFile(author.folder.file("disk1/TOP.SJT"), buildSubject("title Top\npage 1\n|x\n").bytes.value());
    {
        ServeRun serve({author.folder.path});
        ASSERT_FALSE(serve.url.empty()) << serve.err();
        // Each catalogue page lists what its folder holds, down to the subjects' own pages.
        for (const auto& [page, link] : std::vector<std::pair<std::string, std::string>>{
                 {"/", "subjects/disk1/index.html"},
                 {"/subjects/disk1/index.html", "TOP.SJT/index.html"},
                 {"/subjects/disk1/index.html", "deeper/index.html"},
                 {"/subjects/disk1/deeper/index.html", "guide.SJT/index.html"}}) {
            const Reply listing = ask(serve, page);
            EXPECT_NE(listing.body.find("href=\"" + link + "\""), std::string::npos) << page << " " << link << listing.body;
            const std::string folder = page.substr(0, page.rfind('/') + 1);
            EXPECT_EQ(ask(serve, folder + link).status, 200) << folder << link;
        }
        const std::string now = ask(serve, "/_sjt/status.json?path=/").body;
        const std::string generation = now.substr(14, now.find(',') - 14);

        // Held: nothing comes until the save, then the new build at once.
        const int held = connectTo(serve.port());
        ASSERT_TRUE(sendAll(held, "GET /_sjt/status.json?path=/&since=" + generation + " HTTP/1.1\r\nHost: " + serve.host() +
                                      "\r\nConnection: close\r\n\r\n"));
        EXPECT_EQ(readToEnd(held, 0.5), "");
        // Meanwhile others are answered, and past the most held a question is answered at once.
        std::vector<int> more;
        for (std::size_t i = 1; i < kMostHeld; ++i) {
            more.push_back(connectTo(serve.port()));
            ASSERT_TRUE(sendAll(more.back(), "GET /_sjt/status.json?since=" + generation + " HTTP/1.1\r\nHost: " +
                                                 serve.host() + "\r\n\r\n"));
        }
        usleep(200000);
        EXPECT_EQ(ask(serve, "/").status, 200);
        EXPECT_NE(ask(serve, "/_sjt/status.json?since=" + generation).body.find("\"build\":1,"), std::string::npos);
        for (int fd : more) close(fd);
        writeFile(author.folder.file("disk1/TOP.SJT"), buildSubject("title Saved\npage 1\n|x\n").bytes.value());
        const auto saved = Clock::now();
        const std::string told = readToEnd(held, 5);
        close(held);
        EXPECT_LT(Clock::now() - saved, std::chrono::seconds(2));
        EXPECT_NE(told.find("\"build\":2,\"there\":true,\"errors\":\"\"}"), std::string::npos) << told;
        EXPECT_NE(ask(serve, "/subjects/disk1/index.html").body.find("<td>Saved</td>"), std::string::npos);
    }
    // Served again: the site the last run left, its unchanged pages the very files they were.
    const char* cache = getenv("XDG_CACHE_HOME");
    ASSERT_NE(cache, nullptr);
    const std::string page = std::string(cache) + "/quorin/serve/" + contentFingerprint(author.folder.path) +
                             "/site/subjects/disk1/deeper/guide.SJT/page2.html";
    struct stat before {}, after {};
    ASSERT_EQ(stat(page.c_str(), &before), 0) << page;
    ServeRun again({author.folder.path});
    ASSERT_FALSE(again.url.empty()) << again.err();
    EXPECT_NE(ask(again, "/subjects/disk1/index.html").body.find("<td>Saved</td>"), std::string::npos);
    ASSERT_EQ(stat(page.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST(Serve, AFolderRemovedAndMadeAgainIsWatchedAgain) {
    StarterFolder author;
    ServeRun serve({author.folder.path});
    ASSERT_FALSE(serve.url.empty()) << serve.err();
    const std::string source = readFile(author.source);
    fs::remove_all(author.folder.path);
    EXPECT_NE(statusUntil(serve, "cannot read").find("cannot read " + author.folder.path), std::string::npos);
    fs::create_directory(author.folder.path);
    writeFile(author.source, source);
    const std::string again = statusUntil(serve, "\"build\":2,");
    EXPECT_NE(again.find("\"build\":2,\"there\":true,\"errors\":\"\"}"), std::string::npos) << again << serve.err();
    // And changes in it are seen from then on.
    writeFile(author.folder.file("second.sjs"), source);
    EXPECT_NE(statusUntil(serve, "\"build\":3,").find("\"build\":3,"), std::string::npos) << serve.err();
}

// Clients that trickle a head a byte at a time, or ask and never read, hold only their own
// connections: a plain request is answered meanwhile (`make bench` has the full figures), and each
// head that does not come whole within its deadline ends its connection.
TEST(Serve, SlowClientsHoldUpNobodyElse) {
    StarterFolder author;
    ServeRun serve({author.source});
    ASSERT_FALSE(serve.url.empty()) << serve.err();
    const std::string host = "Host: " + serve.host() + "\r\n";
    std::vector<int> tricklers;
    for (int i = 0; i < 40; ++i) tricklers.push_back(connectTo(serve.port()));
    // Two have sent a request line and then stall: a deadline ends theirs with 408.
    std::vector<int> begun;
    for (int i = 0; i < 2; ++i) {
        begun.push_back(connectTo(serve.port()));
        ASSERT_TRUE(sendAll(begun.back(), "GET / HTTP/1.1\r\n" + host));
    }
    std::vector<int> unread;
    std::string many;
    for (int i = 0; i < 50; ++i) many += "GET /screen.js HTTP/1.1\r\n" + host + "\r\n";
    for (int i = 0; i < 20; ++i) {
        unread.push_back(connectTo(serve.port(), 4096));
        ASSERT_TRUE(sendAll(unread.back(), many));
    }
    std::vector<int> pollers;
    for (int i = 0; i < 5; ++i) pollers.push_back(connectTo(serve.port()));
    for (int fd : tricklers) ASSERT_GE(fd, 0);

    const std::string trickle = "GET / HTTP/1.1\r\n" + host;
    const auto start = Clock::now();
    int answered = 0;
    int asked = 0;
    for (std::size_t step = 0; Clock::now() - start < std::chrono::milliseconds(4000); ++step) {
        for (int fd : tricklers) (void)send(fd, &trickle[step % trickle.size()], 1, MSG_NOSIGNAL);
        for (int fd : pollers) {
            (void)sendAll(fd, "GET /_sjt/status.json?path=/ HTTP/1.1\r\n" + host + "\r\n");
            char buffer[4096];
            (void)recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        }
        ++asked;
        answered += exchange(serve.port(), "GET /page2.html HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n").status == 200;
        usleep(200000);
    }
    EXPECT_EQ(answered, asked);

    // Past the deadline every trickled head has ended its connection: answered 408 where the request
    // line had come (the two that stalled after it certainly), closed without a word where not.
    for (int fd : begun) {
        bool closed = false;
        EXPECT_EQ(readToEnd(fd, 3, &closed).rfind("HTTP/1.1 408 Request Timeout\r\n", 0), 0u);
        EXPECT_TRUE(closed);
        close(fd);
    }
    int ended = 0;
    for (int fd : tricklers) {
        bool closed = false;
        const std::string said = readToEnd(fd, 3, &closed);
        ended += closed && (said.empty() || said.rfind("HTTP/1.1 408 Request Timeout\r\n", 0) == 0);
        close(fd);
    }
    for (int fd : unread) close(fd);
    for (int fd : pollers) close(fd);
    EXPECT_EQ(ask(serve, "/").status, 200);
}

TEST(Serve, EverySignalEndsItAtOnceWithEveryTemporaryRemoved) {
    StarterFolder author;
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM}) {
        SCOPED_TRACE(strsignal(signalNumber));
        ServeRun serve({author.source});
        ASSERT_FALSE(serve.url.empty()) << serve.err();
        EXPECT_FALSE(fs::is_empty(serve.temporary.path));
        serve.stop(signalNumber);
        EXPECT_TRUE(WIFSIGNALED(serve.status) && WTERMSIG(serve.status) == signalNumber) << serve.status;
        EXPECT_TRUE(fs::is_empty(serve.temporary.path));
    }
    // A build in the middle of its work (held at its first flush to disk) does not hold up the end.
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) {
        SCOPED_TRACE(std::string("building, ") + strsignal(signalNumber));
        TempFolder flags;
        const std::string flag = flags.file("paused");
        // (A sanitizer's runtime would refuse to run after a library loaded before it.)
        const char* sanitizer = getenv("ASAN_OPTIONS");
        ServeRun serve({author.source},
                       {{"LD_PRELOAD", PAUSE_AT_LIBRARY}, {"QUORIN_PAUSE_FLAG", flag}, {"QUORIN_PAUSE_AT", "flush"},
                        {"ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":verify_asan_link_order=0"}},
                       false);
        ASSERT_TRUE(test::waitForPause(serve.pid, flag));
        serve.stop(signalNumber);
        EXPECT_TRUE(WIFSIGNALED(serve.status) && WTERMSIG(serve.status) == signalNumber) << serve.status;
        EXPECT_LT(serve.endSeconds, 1.0);
        EXPECT_TRUE(fs::is_empty(serve.temporary.path));
    }
    // A source with errors from the start is served as a page that says so, until it builds.
    writeFile(author.source, "page 1\nchoice 1 -> 2\n");
    ServeRun broken({author.source});
    ASSERT_FALSE(broken.url.empty()) << broken.err();
    EXPECT_NE(ask(broken, "/").body.find("has errors"), std::string::npos);
    EXPECT_NE(ask(broken, "/_sjt/status.json?path=/").body.find("\"build\":0,\"there\":true,\"errors\":\"" + author.source + ":2:13: error:"),
              std::string::npos);
}

// libmicrohttpd (and the TLS libraries it brings) is loaded by serve alone: sjt links none of it, and
// without it serve names the package to install, and says so in one line with status 1.
TEST(Serve, LoadsItsHttpLibraryOnlyToServe) {
    const std::string libraries = test::runCommand("ldd " + test::shellQuote(SJT_BINARY));
    EXPECT_NE(libraries.find("libc.so"), std::string::npos) << libraries;  // ldd worked
    for (const char* library : {"libmicrohttpd", "libgnutls"})
        EXPECT_EQ(libraries.find(library), std::string::npos) << library << " is linked:\n" << libraries;

    // The library the loader would find, hidden behind an empty file for one run.
    const std::string found =
        test::runCommand("ldconfig -p | awk '$1 ~ /^libmicrohttpd[.]so[.]/ {print $NF; exit}' | xargs -r realpath");
    ASSERT_FALSE(found.empty()) << "libmicrohttpd is not installed (apt-get install libmicrohttpd-dev)";
    StarterFolder author;
    test::TempFolder folder;
    test::writeFile(folder.file("empty"), "");
    int status = -1;
    const std::string said = test::runCommand(
        test::withBinds({{folder.file("empty"), found.substr(0, found.find('\n'))}},
                        test::shellQuote(SJT_BINARY) + " serve " + test::shellQuote(author.source) +
                            " </dev/null 2>&1; echo \"serve: $?\""),
        &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said.rfind("sjt: cannot serve: sites are served through GNU libmicrohttpd, which cannot be loaded (", 0), 0u) << said;
    EXPECT_NE(said.find("); install it with: apt-get install libmicrohttpd12\nserve: 1\n"), std::string::npos) << said;
}

}  // namespace
}  // namespace quorin
