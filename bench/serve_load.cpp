// sjt serve under hostile clients: 500 connections each trickling a header byte every 3 s, 200 that
// ask for big answers (many at once, pipelined, with a small receive window) and never read them, and
// 50 open pages polling the status every 300 ms as serve's page script does. Each that the server
// closes comes back at once; one that never reads cannot see that the server gave up on it (its FIN
// waits behind the unread answers), so each is replaced by a new one every 11 s, just past serve's
// 10 s. So the load holds throughout. Meanwhile 100 plain requests, one every 100 ms on a connection of their
// own, are timed from connect to the last byte, and serve's resident memory is sampled every 100 ms.
//
// Goal: the plain requests answered within 100 ms (median) and 500 ms (worst), serve under 64 MB
// throughout. Status 1 when a goal is missed.
//
// usage: serve_load SJT PATH   (PATH: what to serve, the demo subject for `make bench`)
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: serve_load SJT PATH\n");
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
    int out[2];
    if (::pipe(out) != 0) return 2;
    const pid_t serve = ::fork();
    if (serve == 0) {
        ::dup2(out[1], 1);
        ::setenv("TMPDIR", folder, 1);
        ::execl(argv[1], argv[1], "serve", argv[2], static_cast<char*>(nullptr));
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
    load.poll = "GET /_sjt/status.json?path=/ HTTP/1.1\r\n" + load.host + "Sec-Fetch-Site: same-origin\r\n\r\n";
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
    ::kill(serve, SIGTERM);
    ::waitpid(serve, nullptr, 0);
    std::filesystem::remove_all(folder);

    std::sort(times.begin(), times.end());
    const double median = times.empty() ? -1 : (times[(times.size() - 1) / 2] + times[times.size() / 2]) / 2;
    const double worst = times.empty() ? -1 : times.back();
    const double megabytes = std::max(peak, peakSampled) / 1024.0;
    std::printf("sjt serve under %d trickling, %d unread and %d polling clients (%d closed by the deadline and back "
                "in the first %lld s, %d in all)\n",
                kTricklers, kUnread, kPollers, closedInWarmUp,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kWarmUp).count()),
                load.closedByServer.load());
    std::printf("  %d plain requests: median %.2f ms, worst %.2f ms, %d unanswered   (goal: %.0f ms, %.0f ms, 0)\n",
                kPlainRequests, median, worst, failed, kGoalMedianMs, kGoalWorstMs);
    std::printf("  serve's peak resident memory: %.1f MB   (goal: under %.0f MB)\n", megabytes, kGoalMegabytes);
    const bool met = failed == 0 && median <= kGoalMedianMs && worst <= kGoalWorstMs && megabytes < kGoalMegabytes;
    if (!met) std::printf("  goal missed\n");
    return met ? 0 : 1;
}
