// sjt serve as the built program, on a loopback port: what it answers (and refuses), where it listens,
// the browser that reloads as the source changes, and the end at Ctrl-C with nothing left behind.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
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

#include "authoring/starter.h"
#include "authoring/subject_source.h"
#include "support/captured_run.h"
#include "support/files.h"
#include "support/journey.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempFolder;
using test::writeFile;

// `sjt serve ARGUMENTS` as a child with its own TMPDIR; the URL it prints, its standard error kept in
// a file. Stopped with SIGINT by stop() or the destructor.
struct ServeRun {
    TempFolder temporary;
    pid_t pid = -1;
    std::string url;
    std::string errFile = temporary.path + ".err";
    int status = -1;

    explicit ServeRun(const std::vector<std::string>& arguments) {
        int out[2];
        if (pipe(out) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, 2);
            setenv("TMPDIR", temporary.path.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(SJT_BINARY), const_cast<char*>("serve")};
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(SJT_BINARY, argv.data());
            _exit(127);
        }
        close(out[1]);
        // The URL line, or nothing once it has ended or 10 s have gone by.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char c = 0;
        pollfd ready{out[0], POLLIN, 0};
        while (std::chrono::steady_clock::now() < deadline && poll(&ready, 1, 100) >= 0) {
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
        kill(pid, signalNumber);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "sjt serve did not end at signal " << signalNumber;
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            usleep(5000);
        }
        pid = -1;
    }
    std::string err() const { return readFile(errFile); }
    int port() const { return std::stoi(url.substr(url.rfind(':') + 1)); }
};

// The first line and the headers of a raw request, sent as it stands (no client tidies the path).
std::string rawAnswer(int port, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return answer.substr(0, answer.find("\r\n\r\n"));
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
    httplib::Client client("127.0.0.1", serve.port());

    const httplib::Result index = client.Get("/");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->status, 200);
    EXPECT_EQ(index->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(index->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_NE(index->body.find("<script src=\"/_sjt/reload.js?build=1\"></script>\n</body>"), std::string::npos);
    struct Typed {
        const char* path;
        const char* type;
    };
    for (const Typed& t : {Typed{"/page2.html", "text/html; charset=utf-8"}, Typed{"/screen.css", "text/css; charset=utf-8"},
                           Typed{"/screen.js", "text/javascript; charset=utf-8"},
                           Typed{"/_sjt/reload.js", "text/javascript; charset=utf-8"}}) {
        const httplib::Result got = client.Get(t.path);
        ASSERT_TRUE(got) << t.path;
        EXPECT_EQ(got->status, 200) << t.path;
        EXPECT_EQ(got->get_header_value("Content-Type"), t.type) << t.path;
    }
    const httplib::Result head = client.Head("/page2.html");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->body, "");
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(client.Get("/page2.html")->body.size()));

    for (const char* method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
        const std::string answer = rawAnswer(serve.port(), std::string(method) + " /index.html HTTP/1.1\r\nHost: x\r\n"
                                                                                  "Content-Length: 0\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(answer.rfind("HTTP/1.1 405 Method Not Allowed", 0), 0u) << method << ": " << answer;
        EXPECT_NE(answer.find("Allow: GET, HEAD"), std::string::npos) << answer;
    }
    for (const char* path : {"/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt", "/..%2fsecret.txt",
                             "/page2.html/../../secret.txt", "/.sjt-output", "/..\\secret.txt", "/nothing.html"}) {
        const std::string answer =
            rawAnswer(serve.port(), std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(answer.rfind("HTTP/1.1 404 Not Found", 0), 0u) << path << ": " << answer;
    }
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
    EXPECT_EQ(second.err(), "sjt: cannot listen on 127.0.0.1:" + std::to_string(taken) +
                                ": the port is taken, or the address is none of this machine's\n");
    EXPECT_TRUE(fs::is_empty(second.temporary.path));
}

TEST(Serve, OpenStartsTheBrowserOnTheSiteAndAMissingPathIsRefused) {
    StarterFolder author;
    // A stand-in for the desktop's xdg-open, first on the PATH, notes what it was given.
    TempFolder bin;
    writeFile(bin.file("xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/opened\"\n");
    ASSERT_EQ(chmod(bin.file("xdg-open").c_str(), 0755), 0);
    const std::string path = getenv("PATH");
    setenv("PATH", (bin.path + ":" + path).c_str(), 1);
    ServeRun serve({author.source, "--open"});
    setenv("PATH", path.c_str(), 1);
    ASSERT_FALSE(serve.url.empty()) << serve.err();
    for (int tries = 0; tries < 500 && readFile(bin.file("opened")).empty(); ++tries) usleep(10000);
    EXPECT_EQ(readFile(bin.file("opened")), serve.url + "\n");

    ServeRun missing({author.folder.file("gide.sjs")});
    missing.stop(SIGINT);
    EXPECT_EQ(missing.url, "");
    EXPECT_TRUE(WIFEXITED(missing.status) && WEXITSTATUS(missing.status) == 1) << missing.status;
    EXPECT_EQ(missing.err(), "sjt: cannot read " + author.folder.file("gide.sjs") + ": No such file or directory\n");
    EXPECT_TRUE(fs::is_empty(missing.temporary.path));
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
    httplib::Client client("127.0.0.1", serve.port());
    const httplib::Result index = client.Get("/");
    ASSERT_TRUE(index);
    for (const char* piece : {"<caption>Subjects in", "<input type=\"search\"", "href=\"subjects/GUIDE.SJT/index.html\"",
                              "href=\"subjects/guide.sjs/guide.SJT/index.html\"", "/_sjt/reload.js?build=1"})
        EXPECT_NE(index->body.find(piece), std::string::npos) << piece << "\n" << index->body;
    EXPECT_EQ(index->body.find("notes.txt"), std::string::npos);
    for (const char* path : {"/subjects/GUIDE.SJT/page2.html", "/subjects/guide.sjs/guide.SJT/page2.html"}) {
        const httplib::Result page = client.Get(path);
        ASSERT_TRUE(page) << path;
        EXPECT_EQ(page->status, 200) << path;
    }

    // A broken source among them: its errors as sjt build prints them, naming the author's file, and
    // the last good site still served.
    const std::string broken = author.folder.file("broken.sjs");
    writeFile(broken, "page 1\nchoice 1 -> 2\n");
    std::string status;
    for (int tries = 0; tries < 500 && status.find("error:") == std::string::npos; ++tries) {
        usleep(10000);
        status = client.Get("/_sjt/status.js?path=/")->body;
    }
    EXPECT_NE(status.find("sjtServeStatus(1, true, \"" + broken + ":2:13: error:"), std::string::npos) << status;
    EXPECT_NE(client.Get("/")->body.find("href=\"subjects/GUIDE.SJT/index.html\""), std::string::npos);
}

TEST(Serve, CtrlCEndsItByThatSignalWithEveryTemporaryRemoved) {
    StarterFolder author;
    for (int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signalNumber));
        ServeRun serve({author.source});
        ASSERT_FALSE(serve.url.empty()) << serve.err();
        EXPECT_FALSE(fs::is_empty(serve.temporary.path));
        serve.stop(signalNumber);
        EXPECT_TRUE(WIFSIGNALED(serve.status) && WTERMSIG(serve.status) == signalNumber) << serve.status;
        EXPECT_TRUE(fs::is_empty(serve.temporary.path));
    }
    // A source with errors from the start is served as a page that says so, until it builds.
    writeFile(author.source, "page 1\nchoice 1 -> 2\n");
    ServeRun broken({author.source});
    ASSERT_FALSE(broken.url.empty()) << broken.err();
    httplib::Client client("127.0.0.1", broken.port());
    const httplib::Result index = client.Get("/");
    ASSERT_TRUE(index);
    EXPECT_NE(index->body.find("has errors"), std::string::npos);
    EXPECT_NE(client.Get("/_sjt/status.js?path=/")->body.find("sjtServeStatus(0, true, \"" + author.source + ":2:13: error:"),
              std::string::npos);
}

}  // namespace
}  // namespace quorin
