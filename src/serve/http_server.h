// sjt serve's HTTP server: GNU libmicrohttpd, event-driven and run from serve's own loop (it starts
// no thread), so that a client that is slow or never reads holds a connection and nothing more. Its
// connections cost a bounded pool of memory each (a head larger than that is answered 431 by the
// library), at most kMostConnections of them at once.
//
// The library has no deadline for a request's head, only one for a connection that does nothing: a
// client trickling a byte now and then would hold its connection for ever. So the time each
// connection has been waiting for a head is kept here, and one that has taken longer than
// kHeadMilliseconds is closed (answered 408 first when it has begun a request). A response the client
// does not read is given up after kStalledSeconds without progress.
#pragma once

#include <chrono>
#include <string>
#include <unordered_map>

#include "files/status.h"
#include "serve/site_answer.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace quorin {

inline constexpr int kHeadMilliseconds = 4000;
inline constexpr unsigned kStalledSeconds = 10;
inline constexpr unsigned kMostConnections = 2000;
// A page's status question is held until the site changes (site_answer.h), but no longer than this,
// and no more than kMostHeld of them at once: the rest are answered at once.
inline constexpr int kHoldMilliseconds = 25000;
inline constexpr std::size_t kMostHeld = 256;

// One connection's wait for a request head.
struct HeadWait {
    int fd = -1;
    std::chrono::steady_clock::time_point since{};
    bool begun = false;      // its request line has come
    bool answering = false;  // the head has come whole; until the answer has gone, no deadline
    bool closing = false;    // past its deadline, shut down
};

// A status question held, until when; woken once it is to be answered.
struct HeldQuestion {
    std::chrono::steady_clock::time_point until{};
    bool woken = false;
};

struct HttpServer {
    MHD_Daemon* daemon = nullptr;
    int listenFd = -1;
    int pollFd = -1;        // readable when the server has work (the library's epoll descriptor)
    Origin origin;              // the address listened on (numeric where it is one) and the port
    bool everyAddress = false;  // listening on 0.0.0.0 or ::, so the address reached counts too
    const Served* served = nullptr;
    std::unordered_map<MHD_Connection*, HeadWait> heads;
    std::unordered_map<MHD_Connection*, HeldQuestion> held;
};

// Listens on `address` (a name or a numeric address) and `port` (0: any free one) and answers from
// `served` from then on. False when it cannot listen there (the port taken, or the address none of
// this machine's).
[[nodiscard]] Status startHttpServer(HttpServer& server, const std::string& address, int port, const Served& served);

// Milliseconds until the server must run though nothing has arrived (a timeout, a deadline), or -1.
int httpServerWait(const HttpServer& server, std::chrono::steady_clock::time_point now);

// Does what is ready: takes connections, reads, answers, writes, closes; then closes every connection
// whose head is overdue.
void runHttpServer(HttpServer& server, std::chrono::steady_clock::time_point now);

// The status questions held answered at the server's next run: every one (the site changed), or
// those whose time is up.
void wakeHeldQuestions(HttpServer& server, bool all, std::chrono::steady_clock::time_point now);

// Closes every connection and the listening socket.
void stopHttpServer(HttpServer& server);

}  // namespace quorin
