#include "serve/serve.h"

#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

#include "authoring/source_watch.h"
#include "publish/html_screen.h"
#include "publish/search_index.h"
#include "serve/reload_script.h"
#include "serve/served_site.h"
#include "serve/serve_notices.h"

namespace quorin {

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kLongestStartMilliseconds = 5000;
const std::string kReloadPath = "/_sjt/reload.js";
const std::string kStatusPath = "/_sjt/status.js";

// What the server's threads read and the main loop changes: the site served and the errors of the
// last build tried ("" when it built).
struct Served {
    std::mutex lock;
    std::shared_ptr<SiteBuild> site;
    std::string errors;
};

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

void answer(Served& served, const httplib::Request& request, httplib::Response& response) {
    std::shared_ptr<SiteBuild> site;
    std::string errors;
    {
        std::lock_guard<std::mutex> hold(served.lock);
        site = served.site;
        errors = served.errors;
    }
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Cache-Control", "no-cache");
    if (request.path == kReloadPath) return response.set_content(std::string(kReloadScript), contentTypeOf(kReloadPath));
    if (request.path == kStatusPath) {
        const std::string page = request.get_param_value("path");
        const bool there = siteFile(site->root, page).kind == SiteFile::Kind::Found;
        response.set_header("Cache-Control", "no-store");
        return response.set_content("window.sjtServeStatus && window.sjtServeStatus(" + std::to_string(site->number) +
                                        ", " + (there ? "true" : "false") + ", " + jsonString(errors) + ");\n",
                                    contentTypeOf(kStatusPath));
    }
    SiteFile file = siteFile(site->root, request.path);
    switch (file.kind) {
        case SiteFile::Kind::Found: {
            const std::string type = contentTypeOf(file.name);
            if (type.rfind("text/html", 0) == 0)
                file.bytes = withScript(std::move(file.bytes), "<script src=\"" + kReloadPath + "?build=" +
                                                                   std::to_string(site->number) + "\"></script>");
            return response.set_content(std::move(file.bytes), type);
        }
        case SiteFile::Kind::Folder:
            response.status = 301;
            response.set_header("Location", urlPath(request.path) + "/");
            return;
        case SiteFile::Kind::Missing:
            response.status = 404;
            return response.set_content("Not Found\n", "text/plain; charset=utf-8");
    }
}

// Only GET and HEAD are ever answered (httplib answers HEAD from the GET handler, without the body).
httplib::Server::HandlerResponse refuseOtherMethods(const httplib::Request& request, httplib::Response& response) {
    if (request.method == "GET" || request.method == "HEAD") return httplib::Server::HandlerResponse::Unhandled;
    response.status = 405;
    response.set_header("Allow", "GET, HEAD");
    response.set_content("Method Not Allowed\n", "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
}

// Reports a build on standard error: its errors as sjt build prints them, and what is served now.
void report(const SiteBuildResult& result, const std::string& path, bool first) {
    for (const std::string& error : result.errors) std::cerr << error << "\n";
    if (!result.site)
        std::cerr << "sjt: " << path << " has errors; "
                  << (first ? "the site shows once it builds" : "the site stays as it was built last") << "\n";
    else if (!first)
        std::cerr << "sjt: " << path << " built again; open pages load it\n";
    std::cerr.flush();
}

std::string makeWorkFolder(std::string& error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sjt-serve-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) return pattern;
    error = "cannot make a temporary folder in " + pattern.substr(0, pattern.rfind('/')) + ": " + std::strerror(errno);
    return "";
}

// Waits for a change or an ending signal, building again at each change. The signal that ended it.
int serveUntilSignal(Served& served, SourceWatch& watch, int signals, const ServeOptions& options,
                     const std::string& work, int number) {
    for (;;) {
        pollfd fds[2] = {{watch.fd, POLLIN, 0}, {signals, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return SIGTERM;
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                return static_cast<int>(info.ssi_signo);
        }
        if (!(fds[0].revents & POLLIN) || !takeSourceChanges(watch)) continue;
        SiteBuildResult next = buildSite(options.path, work, number);
        report(next, options.path, false);
        std::lock_guard<std::mutex> hold(served.lock);
        if (next.site) {
            served.site = std::move(next.site);
            ++number;
        }
        served.errors = joined(next.errors);
    }
}

}  // namespace

int runServe(const ServeOptions& options) {
    // The ending signals are blocked in every thread (the server's threads start with this mask) and
    // read from a descriptor here, so that the end is ordinary code that removes what it made.
    sigset_t ending;
    sigset_t previous;
    sigemptyset(&ending);
    for (int s : kEndingSignals) sigaddset(&ending, s);
    pthread_sigmask(SIG_BLOCK, &ending, &previous);
    const int signals = ::signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK);

    // A path mistyped is an error now, not a site waiting for a file that never comes.
    std::string error;
    if (::access(options.path.c_str(), R_OK) != 0) error = "cannot read " + options.path + ": " + std::strerror(errno);
    const std::string work = error.empty() ? makeWorkFolder(error) : "";
    SourceWatch watch;
    if (signals < 0 || work.empty() || !openSourceWatch(watch, options.path, error)) {
        std::cerr << "sjt: " << (signals < 0 ? std::string("cannot read signals: ") + std::strerror(errno) : error)
                  << "\n";
        if (!work.empty()) std::filesystem::remove_all(work);
        if (signals >= 0) ::close(signals);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return 1;
    }

    Served served;
    int number = 1;
    SiteBuildResult first = buildSite(options.path, work, number);
    report(first, options.path, true);
    served.errors = joined(first.errors);
    served.site = first.site ? std::move(first.site) : placeholderSite(options.path, work);
    if (served.site->number == number) ++number;

    httplib::Server server;
    // httplib's default also sets SO_REUSEPORT, which would let a second server share the port unseen.
    server.set_socket_options([](socket_t socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_pre_routing_handler(refuseOtherMethods);
    server.Get(".*", [&served](const httplib::Request& request, httplib::Response& response) {
        answer(served, request, response);
    });
    int port = options.port;
    const bool listening =
        port == 0 ? (port = server.bind_to_any_port(options.address)) > 0 : server.bind_to_port(options.address, port);
    int status = 1;
    int signalNumber = 0;
    if (!listening) {
        std::cerr << "sjt: cannot listen on " << options.address << (options.port ? ":" + std::to_string(options.port) : "")
                  << ": the port is taken, or the address is none of this machine's\n";
    } else {
        std::thread listener([&server] { server.listen_after_bind(); });
        // Stopping a server that has not yet begun to listen does nothing, and it would then listen on
        // for ever: the end waits for the start.
        for (int waited = 0; !server.is_running() && waited < kLongestStartMilliseconds; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        announceSite(options.address, port, options.open);
        signalNumber = serveUntilSignal(served, watch, signals, options, work, number);
        server.stop();
        listener.join();
        status = 0;
    }
    // The server's threads are gone: nothing holds a build any more.
    served.site.reset();
    closeSourceWatch(watch);
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    ::close(signals);
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    if (signalNumber != 0) {
        // Ended by a signal: let it end the process as it would have, now that nothing is left behind.
        ::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return status;
}

}  // namespace quorin
