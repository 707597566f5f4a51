#include "serve/serve.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>

#include "authoring/source_watch.h"
#include "files/input_file.h"
#include "files/shown_name.h"
#include "files/temporaries.h"
#include "serve/build_run.h"
#include "serve/http_server.h"
#include "serve/served_site.h"
#include "serve/serve_notices.h"
#include "serve/site_answer.h"


namespace quorin {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
// How often a folder that is gone is looked for again.
constexpr int kRenewMilliseconds = 250;

// The errors as the open pages show them: each name as every message shows one.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + shownName(line);
    return text;
}

// Reports a build on standard error: its errors as sjt build prints them, its warnings, and what is
// served now; every name shown as every message shows one.
void report(const SiteBuildResult& result, const std::string& path, bool first) {
    for (const std::string& error : result.errors) std::cerr << shownName(error) << "\n";
    for (const std::string& warning : result.warnings) std::cerr << shownName(warning) << "\n";
    if (!result.site)
        std::cerr << "sjt: " << shownName(path) << " has errors; "
                  << (first ? "the site shows once it builds" : "the site stays as it was built last") << "\n";
    else if (!first)
        std::cerr << "sjt: " << shownName(path) << " built again; open pages load it\n";
    std::cerr.flush();
}

// Why `path` cannot be served ("" when it can): a path mistyped is an error now, not a site waiting
// for a file that never comes, and neither is anything but a folder or a regular file.
std::string unservable(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || ::access(path.c_str(), R_OK) != 0)
        return "cannot read " + shownName(path) + ": " + std::strerror(errno);
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode))
        return "cannot read " + shownName(path) + ": " + notRegularFile(info.st_mode);
    return "";
}

// Everything one run of serve holds.
struct Serving {
    ServeOptions options;
    Temporary work;
    ArchivePlace place;  // a folder's
    bool archive = false;
    SourceWatch watch;
    Served served;
    BuildRun build;
    HttpServer server;
    bool listening = false;
    bool firstBuilt = false;  // the first build has ended (with a site or with errors)
    int number = 1;           // of the next build
    pid_t browser = 0;
};

// What the open pages are told has changed: the questions they hold are answered.
void changed(Serving& s) {
    ++s.served.generation;
    if (s.listening) wakeHeldQuestions(s.server, true, Clock::now());
}

void startNextBuild(Serving& s) {
    std::string error;
    if (startBuild(s.build, s.options.path, s.work.path, s.archive ? &s.place : nullptr, s.number, error)) return;
    SiteBuildResult failed;
    failed.errors = {"sjt: cannot build " + shownName(s.options.path) + ": " + error};
    report(failed, s.options.path, !s.firstBuilt);
    s.served.errors = joined(failed.errors);
    changed(s);
}

// The first build has ended: the site (or the page saying it has errors) is served from now on.
// False when it cannot listen.
bool startServing(Serving& s) {
    const ServeOptions& options = s.options;
    if (const Status started = startHttpServer(s.server, options.address, options.port, s.served); !started.ok) {
        std::cerr << "sjt: " << started.error << "\n";
        return false;
    }
    s.listening = true;
    s.browser = announceSite(options.address, s.server.origin.port, options.open);
    return true;
}

void takeBuild(Serving& s, SiteBuildResult& result) {
    report(result, s.options.path, !s.firstBuilt);
    if (result.site) {
        s.served.site = std::move(result.site);
        ++s.number;
    } else if (!s.served.site) {
        s.served.site = placeholderSite(s.options.path, s.work.path);
    }
    s.served.errors = joined(result.errors);
    s.firstBuilt = true;
    changed(s);
}

// Builds, serves and builds again at each change until an ending signal: that signal, or 0 when it
// could not listen.
int serveUntilSignal(Serving& s, int signals) {
    startNextBuild(s);
    for (;;) {
        Clock::time_point now = Clock::now();
        int wait = -1;
        const auto sooner = [&wait](int milliseconds) {
            if (milliseconds >= 0 && (wait < 0 || milliseconds < wait)) wait = milliseconds;
        };
        if (s.listening) sooner(httpServerWait(s.server, now));
        if (s.build.pid < 0) sooner(millisecondsUntilSettled(s.watch, now));
        if (s.watch.watched < 0) sooner(kRenewMilliseconds);
        pollfd fds[4] = {{signals, POLLIN, 0}, {s.watch.fd, POLLIN, 0}, {s.build.output, POLLIN, 0},
                         {s.listening ? s.server.pollFd : -1, POLLIN, 0}};
        if (::poll(fds, 4, wait) < 0 && errno != EINTR) return SIGTERM;
        now = Clock::now();
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info) && info.ssi_signo != SIGCHLD)
                return static_cast<int>(info.ssi_signo);
        }
        // Only serve's own children are reaped, each by its id: the build's by collectBuild.
        if (s.browser > 0 && ::waitpid(s.browser, nullptr, WNOHANG) == s.browser) s.browser = 0;
        if (fds[1].revents & POLLIN) readSourceChanges(s.watch, now);
        if (s.watch.watched < 0) renewSourceWatch(s.watch, now);
        SiteBuildResult result;
        if (s.build.pid >= 0 && (fds[2].revents & (POLLIN | POLLHUP)) && collectBuild(s.build, result)) {
            const bool first = !s.firstBuilt;
            takeBuild(s, result);
            if (first && !startServing(s)) return 0;
        }
        // A change while a build runs waits for it to end, then builds again.
        if (s.firstBuilt && s.build.pid < 0 && takeSettledChange(s.watch, now)) startNextBuild(s);
        if (s.listening) runHttpServer(s.server, now);
    }
}

}  // namespace

int runServe(const ServeOptions& options) {
    // The ending signals are blocked and read from a descriptor here, so that the end is ordinary
    // code that removes what it made; so is SIGCHLD, which wakes it to reap the browser's starter.
    // Every other signal that ends a process removes the work folder on the way (temporaries.h).
    sigset_t ending;
    sigset_t previous;
    sigemptyset(&ending);
    for (int s : kEndingSignals) sigaddset(&ending, s);
    sigaddset(&ending, SIGCHLD);
    sigprocmask(SIG_BLOCK, &ending, &previous);
    const int signals = ::signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK);

    Serving s;
    s.options = options;
    std::string error = signals < 0 ? std::string("cannot read signals: ") + std::strerror(errno) : unservable(options.path);
    if (error.empty()) {
        Status ready = makeWorkFolder("sjt-serve", s.work);
        struct stat info {};
        s.archive = ::stat(options.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        if (ready.ok && s.archive) openArchivePlace(options.path, s.work.path, s.place);
        // A folder's site is never watched, should the folder served hold it (serving ~ or /tmp).
        if (ready.ok) ready = openSourceWatch(s.watch, options.path, s.place.folder);
        error = ready.error;
    }
    int signalNumber = 0;
    int status = 1;
    if (!error.empty()) {
        std::cerr << "sjt: " << error << "\n";
    } else {
        signalNumber = serveUntilSignal(s, signals);
        status = signalNumber != 0 ? 0 : 1;
    }
    stopBuild(s.build);
    stopHttpServer(s.server);
    s.served.site.reset();
    closeSourceWatch(s.watch);
    closeArchivePlace(s.place);
    removeTemporary(s.work);
    if (signals >= 0) ::close(signals);
    if (s.browser > 0) ::waitpid(s.browser, nullptr, WNOHANG);
    if (signalNumber != 0) {
        // Ended by a signal: let it end the process as it would have, now that nothing is left behind.
        ::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return status;
}

}  // namespace quorin
