// sjt serve under hostile clients: 500 connections each trickling a header byte every 3 s, 200 that
// ask for big answers (many at once, pipelined, with a small receive window) and never read them, and
// 50 open pages whose status questions serve holds. Each that the server
// closes comes back at once; one that never reads cannot see that the server gave up on it (its FIN
// waits behind the unread answers), so each is replaced by a new one every 11 s, just past serve's
// 10 s. So the load holds throughout. Meanwhile 100 plain requests, one every 100 ms on a connection of their
// own, are timed from connect to the last byte, and serve's resident memory is sampled every 100 ms.
//
// Then, with 50 open pages (each on a connection of its own, as pages of 50 browsers, which share no
// question), 20 saves of the subject: the time from a save to the first page's having its page again,
// and to the last page's being told; serve's processor time meanwhile, and between saves with the
// pages holding their questions and with the pages asking every 300 ms instead.
//
// Goal: the plain requests answered within 100 ms (median) and 500 ms (worst), serve under 64 MB
// throughout; a save on the page within 100 ms (median). Status 1 when a goal is missed.
//
// With --archive, sjt serve on FOLDER (bench/make_archive's 10,000 subjects for `make bench`), with a
// cache of its own: the first site without a cache and from the one the first run left; 10 saves of
// one subject (its bytes and another's in turn) with 50 open pages; SIGINT while a save is built, and
// a second into the first site's build without a cache, after which no site may be left half made.
// Goal: a save on the page within 1 s (median), each end within 1 s.
//
// usage: serve_load SJT SUBJECT.SJT   (a copy is served: the demo subject for `make bench`)
//        serve_load --archive SJT FOLDER
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kTricklers = 500;
constexpr int kUnread = 200;
constexpr int kPollers = 50;
constexpr int kPlainRequests = 100;
constexpr auto kTrickleEvery = milliseconds(3000);
constexpr auto kPollEvery = milliseconds(300);
constexpr auto kUnreadFor = milliseconds(11000);
constexpr auto kPlainEvery = milliseconds(100);
constexpr auto kWarmUp = milliseconds(5000);  // past the first head deadline, so that reconnects are in the load
constexpr double kGoalMedianMs = 100;
constexpr double kGoalWorstMs = 500;
constexpr double kGoalMegabytes = 64;
constexpr double kGoalSaveMs = 100;

int connectTo(int port, bool blocking, int receiveBuffer = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0) return -1;
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

enum class Kind { Trickler, Unread, Poller };

struct Client {
    Kind kind;
    int fd = -1;
    std::size_t sent = 0;  // of the trickled head
    Clock::time_point next{};
};

struct Load {
    int port = 0;
    std::string host;
    std::string trickle;   // the head a trickler sends a byte at a time
    std::string pipelined; // what a client that never reads asks for, all at once
    std::string poll;      // an open page's status request
    std::vector<Client> clients;
    int epoll = -1;
    std::atomic<bool> stop{false};
    std::atomic<int> closedByServer{0};
};

void open(Load& load, Client& client, Clock::time_point now) {
    client.fd = connectTo(load.port, false, client.kind == Kind::Unread ? 4096 : 0);
    client.sent = 0;
    client.next = client.kind == Kind::Unread ? now + kUnreadFor : now;
    if (client.fd < 0) return;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP | (client.kind == Kind::Unread ? static_cast<std::uint32_t>(EPOLLOUT) : 0u);
    event.data.ptr = &client;
    ::epoll_ctl(load.epoll, EPOLL_CTL_ADD, client.fd, &event);
}

void reopen(Load& load, Client& client, Clock::time_point now, bool closedByServer = true) {
    if (client.fd >= 0) ::close(client.fd);
    if (closedByServer) ++load.closedByServer;
    open(load, client, now);
}

// The attackers and the open pages, on one epoll loop of their own.
void runLoad(Load& load) {
    std::vector<epoll_event> events(1024);
    std::string sink(65536, '\0');
    while (!load.stop) {
        const int ready = ::epoll_wait(load.epoll, events.data(), static_cast<int>(events.size()), 20);
        const Clock::time_point now = Clock::now();
        for (int i = 0; i < ready; ++i) {
            Client& client = *static_cast<Client*>(events[i].data.ptr);
            if (events[i].events & (EPOLLHUP | EPOLLERR | EPOLLRDHUP)) {
                reopen(load, client, now);
                continue;
            }
            if ((events[i].events & EPOLLOUT) && client.kind == Kind::Unread && client.sent == 0) {
                (void)::send(client.fd, load.pipelined.data(), load.pipelined.size(), MSG_NOSIGNAL);
                client.sent = 1;
                epoll_event readOnly{};
                readOnly.events = EPOLLRDHUP;  // never EPOLLIN: it never reads
                readOnly.data.ptr = &client;
                ::epoll_ctl(load.epoll, EPOLL_CTL_MOD, client.fd, &readOnly);
            }
            if ((events[i].events & EPOLLIN) && client.kind != Kind::Unread) {
                const ssize_t n = ::recv(client.fd, sink.data(), sink.size(), MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN)) reopen(load, client, now);
            }
        }
        for (Client& client : load.clients) {
            if (client.fd < 0) {
                open(load, client, now);
                continue;
            }
            if (now < client.next) continue;
            if (client.kind == Kind::Trickler) {
                if (::send(client.fd, &load.trickle[client.sent % load.trickle.size()], 1, MSG_NOSIGNAL) == 1) ++client.sent;
                client.next = now + kTrickleEvery;
            } else if (client.kind == Kind::Unread) {
                reopen(load, client, now, false);
            } else {
                (void)::send(client.fd, load.poll.data(), load.poll.size(), MSG_NOSIGNAL);
                client.next = now + kPollEvery;
            }
        }
    }
}

// One plain request on a connection of its own: milliseconds to the end of the answer, or -1.
double timedRequest(int port, const std::string& request) {
    const auto start = Clock::now();
    const int fd = connectTo(port, true);
    if (fd < 0) return -1;
    std::string answer;
    bool whole = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    char buffer[16384];
    while (whole) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 10000) <= 0) {
            whole = false;
            break;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!whole || answer.rfind("HTTP/1.1 200 ", 0) != 0) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long residentKilobytes(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

// ---- Saves and open pages ---------------------------------------------------------------------------

// serve's processor time so far, its builds' (reaped children) included, in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = close + 2; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += text[i];
        }
    }
    // From the state on: utime, stime, cutime and cstime are the 12th to 15th.
    if (fields.size() < 15) return 0;
    double ticks = 0;
    for (int i = 11; i <= 14; ++i) ticks += std::atof(fields[static_cast<std::size_t>(i)].c_str());
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// One answer on a connection kept open: its status line's code and its body, or 0 when none came
// within `seconds`.
struct Answered {
    int status = 0;
    std::string body;
};
Answered readAnswer(int fd, std::string& pending, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const std::size_t end = pending.find("\r\n\r\n");
        if (end != std::string::npos) {
            const std::size_t length = pending.find("Content-Length: ");
            const std::size_t bytes = length < end ? std::strtoul(pending.c_str() + length + 16, nullptr, 10) : 0;
            if (pending.size() >= end + 4 + bytes) {
                Answered answer;
                answer.status = std::atoi(pending.c_str() + 9);
                answer.body = pending.substr(end + 4, bytes);
                pending.erase(0, end + 4 + bytes);
                return answer;
            }
        }
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        pollfd ready{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0) return {};
        char buffer[65536];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return {};
        pending.append(buffer, static_cast<std::size_t>(n));
    }
}

long long jsonNumber(const std::string& body, const char* name) {
    const std::size_t at = body.find(std::string("\"") + name + "\":");
    return at == std::string::npos ? -1 : std::atoll(body.c_str() + at + std::strlen(name) + 3);
}

// 50 open pages of serve, each on a connection of its own (as pages of 50 browsers, which share no
// question): `holding`, each asks with the generation it has and is answered when the site changes,
// as serve's page script asks; otherwise each asks every 300 ms, as the script did before. A page
// told of a new build loads `page` again. For each build after the first, when each page was told,
// and when the first page had the page again.
struct Pages {
    int port = 0;
    std::string host;
    std::string page;
    bool holding = true;
    std::atomic<bool> stop{false};
    std::atomic<long long> requests{0};
    long long firstBuild = 0;
    std::mutex lock;
    std::vector<std::vector<Clock::time_point>> told;  // by build, each page's
    std::vector<Clock::time_point> loaded;             // by build, the first page's
};

void openPage(Pages& pages, int index) {
    const int fd = connectTo(pages.port, true);
    if (fd < 0) return;
    std::string pending;
    long long generation = 0;
    long long build = pages.firstBuild;
    while (!pages.stop) {
        const std::string ask = "GET /_sjt/status.json?path=/" +
                                (pages.holding && generation > 0 ? "&since=" + std::to_string(generation) : std::string()) +
                                " HTTP/1.1\r\n" + pages.host + "Sec-Fetch-Site: same-origin\r\n\r\n";
        if (::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(ask.size())) break;
        ++pages.requests;
        Answered answer;
        while (!pages.stop && answer.status == 0) answer = readAnswer(fd, pending, 0.2);
        if (answer.status != 200) break;
        const auto now = Clock::now();
        const long long was = generation;
        generation = jsonNumber(answer.body, "generation");
        const long long now_built = jsonNumber(answer.body, "build");
        if (now_built > build) {
            build = now_built;
            const std::string get = "GET " + pages.page + " HTTP/1.1\r\n" + pages.host + "\r\n";
            ++pages.requests;
            const bool sent = ::send(fd, get.data(), get.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(get.size());
            const Answered loaded = sent ? readAnswer(fd, pending, 10) : Answered{};
            const std::lock_guard<std::mutex> hold(pages.lock);
            const std::size_t at = static_cast<std::size_t>(build - pages.firstBuild - 1);
            if (at < pages.told.size()) {
                pages.told[at][static_cast<std::size_t>(index)] = now;
                if (index == 0 && loaded.status == 200) pages.loaded[at] = Clock::now();
            }
        }
        if (!pages.holding || generation == was) std::this_thread::sleep_for(kPollEvery);
    }
    ::close(fd);
}

double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return (values[(values.size() - 1) / 2] + values[values.size() / 2]) / 2;
}

double msBetween(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double, std::milli>(to - from).count(); }

// A save: `file` written with `bytes` as an editor that keeps a backup writes it, a new file renamed
// over the old one.
void save(const std::string& file, const std::string& bytes) {
    {
        std::ofstream out(file + ".new", std::ios::binary);
        out << bytes;
    }
    std::filesystem::rename(file + ".new", file);
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct SaveFigures {
    double toPage = -1;      // median, from the save to the first page's having the page again
    double allTold = -1;     // median, from the save to the last of the pages told
    int missed = 0;          // saves no page was told of
    double cpuShare = 0;     // serve's processor time over the wall time, builds included
    double requestsPerSecond = 0;
};

// `saves` saves of `file`, `every` apart, alternating `a` and `b`, with 50 open pages.
SaveFigures measureSaves(int port, pid_t serve, const std::string& page, const std::string& file, const std::string& a,
                         const std::string& b, int saves, milliseconds every, long long firstBuild) {
    Pages pages;
    pages.port = port;
    pages.host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    pages.page = page;
    pages.firstBuild = firstBuild;
    pages.told.assign(static_cast<std::size_t>(saves), std::vector<Clock::time_point>(kPollers));
    pages.loaded.assign(static_cast<std::size_t>(saves), {});
    std::vector<std::thread> open;
    for (int i = 0; i < kPollers; ++i) open.emplace_back(openPage, std::ref(pages), i);
    std::this_thread::sleep_for(milliseconds(500));
    const long long asked = pages.requests;
    const double cpu = cpuSeconds(serve);
    const auto start = Clock::now();
    std::vector<Clock::time_point> saved;
    for (int i = 0; i < saves; ++i) {
        const auto next = Clock::now() + every;
        saved.push_back(Clock::now());
        save(file, i % 2 == 0 ? b : a);
        std::this_thread::sleep_until(next);
    }
    SaveFigures figures;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    figures.cpuShare = (cpuSeconds(serve) - cpu) / wall;
    figures.requestsPerSecond = static_cast<double>(pages.requests - asked) / wall;
    pages.stop = true;
    for (std::thread& t : open) t.join();
    std::vector<double> toPage, allTold;
    for (int i = 0; i < saves; ++i) {
        const auto& told = pages.told[static_cast<std::size_t>(i)];
        if (std::any_of(told.begin(), told.end(), [](Clock::time_point t) { return t == Clock::time_point{}; })) {
            ++figures.missed;
            continue;
        }
        allTold.push_back(msBetween(saved[static_cast<std::size_t>(i)], *std::max_element(told.begin(), told.end())));
        if (pages.loaded[static_cast<std::size_t>(i)] != Clock::time_point{})
            toPage.push_back(msBetween(saved[static_cast<std::size_t>(i)], pages.loaded[static_cast<std::size_t>(i)]));
    }
    figures.toPage = median(toPage);
    figures.allTold = median(allTold);
    return figures;
}

// The cost of 50 open pages between saves: serve's processor share and the pages' requests a second.
std::pair<double, double> idleCost(int port, pid_t serve, bool holding, long long build, milliseconds during) {
    Pages pages;
    pages.port = port;
    pages.host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    pages.page = "/";
    pages.holding = holding;
    pages.firstBuild = build;
    std::vector<std::thread> open;
    for (int i = 0; i < kPollers; ++i) open.emplace_back(openPage, std::ref(pages), i);
    std::this_thread::sleep_for(milliseconds(500));
    const long long asked = pages.requests;
    const double cpu = cpuSeconds(serve);
    const auto start = Clock::now();
    std::this_thread::sleep_for(during);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const std::pair<double, double> cost{(cpuSeconds(serve) - cpu) / wall, static_cast<double>(pages.requests - asked) / wall};
    pages.stop = true;
    for (std::thread& t : open) t.join();
    return cost;
}

// sjt serve started on `path` with `environment`; its URL's port, or 0.
int startServe(const std::string& sjt, const std::string& path, const std::string& tmp, pid_t& serve,
               const std::vector<std::pair<std::string, std::string>>& environment = {}, bool waitForSite = true) {
    int out[2];
    if (::pipe(out) != 0) return 0;
    serve = ::fork();
    if (serve == 0) {
        ::dup2(out[1], 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        ::execl(sjt.c_str(), sjt.c_str(), "serve", path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string url;
    for (char c; waitForSite && ::read(out[0], &c, 1) == 1 && c != '\n';) url += c;
    ::close(out[0]);
    if (url.rfind("http://127.0.0.1:", 0) != 0) return 0;
    return std::atoi(url.c_str() + url.rfind(':') + 1);
}

// A field of the status now.
long long currentStatus(int port, const char* field) {
    const int fd = connectTo(port, true);
    const std::string ask = "GET /_sjt/status.json?path=/ HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                            "\r\nSec-Fetch-Site: same-origin\r\nConnection: close\r\n\r\n";
    std::string pending;
    const bool sent = fd >= 0 && ::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(ask.size());
    const Answered answer = sent ? readAnswer(fd, pending, 10) : Answered{};
    if (fd >= 0) ::close(fd);
    return jsonNumber(answer.body, field);
}
long long currentBuild(int port) { return currentStatus(port, "build"); }
long long currentGeneration(int port) { return currentStatus(port, "generation"); }

// Seconds from the signal to serve's end.
double stopServe(pid_t serve, int signalNumber) {
    const auto sent = Clock::now();
    ::kill(serve, signalNumber);
    ::waitpid(serve, nullptr, 0);
    return std::chrono::duration<double>(Clock::now() - sent).count();
}

// sjt serve on an archive (bench/make_archive's): the first site without a cache and from the cache
// a run left, a saved subject on the open pages, and SIGINT in the middle of a build.
int archiveRun(const std::string& sjt, const std::string& archive) {
    char folder[] = "/tmp/serve-archive-XXXXXX";
    if (!::mkdtemp(folder)) return 2;
    const std::vector<std::pair<std::string, std::string>> cache = {{"XDG_CACHE_HOME", std::string(folder) + "/cache"}};
    std::vector<std::string> subjects;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(archive))
        if (entry.path().extension() == ".SJT") subjects.push_back(entry.path().string());
    std::sort(subjects.begin(), subjects.end());
    if (subjects.size() < 2) return 2;
    const std::string file = subjects[subjects.size() / 2];
    const std::string a = bytesOf(file);
    const std::string b = bytesOf(subjects[subjects.size() / 3]);
    const std::string key = std::filesystem::path(file).lexically_relative(archive).generic_string();

    pid_t serve = 0;
    auto start = Clock::now();
    int port = startServe(sjt, archive, folder, serve, cache);
    const double fresh = std::chrono::duration<double>(Clock::now() - start).count();
    if (port == 0) return 2;
    stopServe(serve, SIGINT);
    start = Clock::now();
    port = startServe(sjt, archive, folder, serve, cache);
    const double cached = std::chrono::duration<double>(Clock::now() - start).count();
    if (port == 0) return 2;
    const SaveFigures saves = measureSaves(port, serve, "/subjects/" + key + "/index.html", file, a, b, 10,
                                           milliseconds(2000), currentBuild(port));
    // A save, and SIGINT while it is built.
    save(file, b);
    std::this_thread::sleep_for(milliseconds(200));
    const double duringUpdate = stopServe(serve, SIGINT);
    save(file, a);
    // A first build without a cache, stopped a second in: no site is left half made, to be served.
    std::filesystem::remove_all(std::string(folder) + "/cache");
    (void)startServe(sjt, archive, folder, serve, cache, false);
    std::this_thread::sleep_for(milliseconds(1000));
    const double duringFirst = stopServe(serve, SIGINT);
    bool siteLeft = false;
    std::error_code none;
    for (const auto& place : std::filesystem::directory_iterator(std::string(folder) + "/cache/quorin/serve", none))
        siteLeft = siteLeft || std::filesystem::exists(place.path() / "site");
    std::printf("sjt serve on %zu subjects (%s)\n", subjects.size(), archive.c_str());
    std::printf("  the first site: %.2f s without a cache, %.2f s from the cache an earlier run left\n", fresh, cached);
    std::printf("  a saved subject on 50 open pages: median %.0f ms to the page loaded again, %.0f ms until all 50 "
                "were told; %d of 10 saves missed   (goal: 1000 ms)\n",
                saves.toPage, saves.allTold, saves.missed);
    std::printf("  SIGINT while a save is built: ended in %.3f s; during the first site's build: %.3f s, %s   (goal: 1 s)\n",
                duringUpdate, duringFirst, siteLeft ? "A SITE LEFT HALF MADE" : "nothing of it left as a site");
    std::filesystem::remove_all(folder);
    const bool met = saves.missed == 0 && saves.toPage >= 0 && saves.toPage <= 1000 && duringUpdate <= 1 &&
                     duringFirst <= 1 && !siteLeft;
    if (!met) std::printf("  goal missed\n");
    return met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--archive") {
        ::signal(SIGPIPE, SIG_IGN);
        return archiveRun(argv[2], argv[3]);
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: serve_load SJT SUBJECT.SJT | serve_load --archive SJT FOLDER\n");
        return 2;
    }
    // Descriptors enough for this side of every connection.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::signal(SIGPIPE, SIG_IGN);

    char folder[] = "/tmp/serve-load-XXXXXX";
    if (!::mkdtemp(folder)) return 2;
    // A copy is served, which the saves below write.
    const std::string served = std::string(folder) + "/" + std::filesystem::path(argv[2]).filename().string();
    const std::string bytes = bytesOf(argv[2]);
    save(served, bytes);
    int out[2];
    if (::pipe(out) != 0) return 2;
    const pid_t serve = ::fork();
    if (serve == 0) {
        ::dup2(out[1], 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::setenv("TMPDIR", folder, 1);
        ::execl(argv[1], argv[1], "serve", served.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string url;
    for (char c; ::read(out[0], &c, 1) == 1 && c != '\n';) url += c;
    ::close(out[0]);
    if (url.rfind("http://127.0.0.1:", 0) != 0) {
        std::fprintf(stderr, "serve_load: sjt serve did not start\n");
        return 2;
    }

    Load load;
    load.port = std::atoi(url.c_str() + url.rfind(':') + 1);
    load.host = "Host: 127.0.0.1:" + std::to_string(load.port) + "\r\n";
    load.trickle = "GET / HTTP/1.1\r\n" + load.host + "User-Agent: a-very-slow-client\r\n\r\n";
    for (int i = 0; i < 50; ++i) load.pipelined += "GET /screen.js HTTP/1.1\r\n" + load.host + "\r\n";
    // Open pages, each asking with the generation it has, which serve holds until the site changes.
    const long long build = currentBuild(load.port);
    load.poll = "GET /_sjt/status.json?path=/&since=" + std::to_string(currentGeneration(load.port)) + " HTTP/1.1\r\n" +
                load.host + "Sec-Fetch-Site: same-origin\r\n\r\n";
    load.epoll = ::epoll_create1(EPOLL_CLOEXEC);
    const auto start = Clock::now();
    for (int i = 0; i < kTricklers; ++i) load.clients.push_back({Kind::Trickler});
    for (int i = 0; i < kUnread; ++i) load.clients.push_back({Kind::Unread});
    for (int i = 0; i < kPollers; ++i) load.clients.push_back({Kind::Poller});
    for (std::size_t i = 0; i < load.clients.size(); ++i) {
        open(load, load.clients[i], start);
        // The tricklers' bytes spread over the 3 s, as clients that came one by one would send them.
        if (load.clients[i].kind == Kind::Trickler)
            load.clients[i].next = start + milliseconds(static_cast<int>(i) * 3000 / kTricklers);
    }
    std::thread attack(runLoad, std::ref(load));

    long peakSampled = 0;
    const auto sample = [&] { peakSampled = std::max(peakSampled, residentKilobytes(serve, "VmRSS:")); };
    while (Clock::now() - start < kWarmUp) {
        sample();
        std::this_thread::sleep_for(kPlainEvery);
    }
    const int closedInWarmUp = load.closedByServer;
    const std::string plain = "GET /page2.html HTTP/1.1\r\n" + load.host + "Connection: close\r\n\r\n";
    std::vector<double> times;
    int failed = 0;
    for (int i = 0; i < kPlainRequests; ++i) {
        const auto next = Clock::now() + kPlainEvery;
        const double ms = timedRequest(load.port, plain);
        if (ms < 0) ++failed;
        else times.push_back(ms);
        sample();
        std::this_thread::sleep_until(next);
    }
    load.stop = true;
    attack.join();
    const long peak = residentKilobytes(serve, "VmHWM:");
    // Saves of the subject with 50 open pages; then what 50 open pages cost between saves, held and polling.
    const SaveFigures saves = measureSaves(load.port, serve, "/index.html", served, bytes, bytes, 20, milliseconds(400), build);
    const auto [heldCpu, heldRate] = idleCost(load.port, serve, true, build + 20, milliseconds(3000));
    const auto [pollCpu, pollRate] = idleCost(load.port, serve, false, build + 20, milliseconds(3000));
    ::kill(serve, SIGTERM);
    ::waitpid(serve, nullptr, 0);
    std::filesystem::remove_all(folder);

    std::sort(times.begin(), times.end());
    const double median = times.empty() ? -1 : (times[(times.size() - 1) / 2] + times[times.size() / 2]) / 2;
    const double worst = times.empty() ? -1 : times.back();
    const double megabytes = std::max(peak, peakSampled) / 1024.0;
    std::printf("sjt serve under %d trickling, %d unread clients and %d open pages holding their questions (%d closed by the deadline and back "
                "in the first %lld s, %d in all)\n",
                kTricklers, kUnread, kPollers, closedInWarmUp,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kWarmUp).count()),
                load.closedByServer.load());
    std::printf("  %d plain requests: median %.2f ms, worst %.2f ms, %d unanswered   (goal: %.0f ms, %.0f ms, 0)\n",
                kPlainRequests, median, worst, failed, kGoalMedianMs, kGoalWorstMs);
    std::printf("  serve's peak resident memory: %.1f MB   (goal: under %.0f MB)\n", megabytes, kGoalMegabytes);
    std::printf("  a save on 50 open pages that hold their questions: median %.1f ms to the page loaded again, %.1f ms "
                "until all 50 were told; %d of 20 saves missed   (goal: 100 ms)\n",
                saves.toPage, saves.allTold, saves.missed);
    std::printf("  serve's processor while saved every 400 ms: %.1f%% of a core, %.0f requests/s from the pages\n",
                100 * saves.cpuShare, saves.requestsPerSecond);
    std::printf("  50 open pages between saves: held questions %.2f%% of a core, %.1f requests/s; asking every 300 ms "
                "%.2f%% of a core, %.1f requests/s\n",
                100 * heldCpu, heldRate, 100 * pollCpu, pollRate);
    const bool met = failed == 0 && median <= kGoalMedianMs && worst <= kGoalWorstMs && megabytes < kGoalMegabytes &&
                     saves.missed == 0 && saves.toPage >= 0 && saves.toPage <= kGoalSaveMs;
    if (!met) std::printf("  goal missed\n");
    return met ? 0 : 1;
}
