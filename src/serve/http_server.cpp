#include "serve/http_server.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace quorin {

namespace {

using Clock = std::chrono::steady_clock;

// The library's functions serve calls, loaded when serve starts rather than linked into sjt: its TLS
// and the libraries that brings are for serve alone, not for every command. `error` says why they are
// not there.
struct Microhttpd {
    decltype(&MHD_lookup_connection_value) lookup_connection_value = nullptr;
    decltype(&MHD_get_connection_info) get_connection_info = nullptr;
    decltype(&MHD_stop_daemon) stop_daemon = nullptr;
    decltype(&MHD_start_daemon) start_daemon = nullptr;
    decltype(&MHD_run) run = nullptr;
    decltype(&MHD_quiesce_daemon) quiesce_daemon = nullptr;
    decltype(&MHD_queue_response) queue_response = nullptr;
    decltype(&MHD_get_timeout) get_timeout = nullptr;
    decltype(&MHD_get_daemon_info) get_daemon_info = nullptr;
    decltype(&MHD_get_connection_values) get_connection_values = nullptr;
    decltype(&MHD_destroy_response) destroy_response = nullptr;
    decltype(&MHD_create_response_from_callback) create_response_from_callback = nullptr;
    decltype(&MHD_create_response_from_buffer) create_response_from_buffer = nullptr;
    decltype(&MHD_add_response_header) add_response_header = nullptr;
    decltype(&MHD_suspend_connection) suspend_connection = nullptr;
    decltype(&MHD_resume_connection) resume_connection = nullptr;
    std::string error;
};

const Microhttpd& library() {
    static const Microhttpd loaded = [] {
        Microhttpd m;
        void* handle = ::dlopen(QUORIN_MICROHTTPD_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            m.lookup_connection_value = reinterpret_cast<decltype(m.lookup_connection_value)>(::dlsym(handle, "MHD_lookup_connection_value"));
            m.get_connection_info = reinterpret_cast<decltype(m.get_connection_info)>(::dlsym(handle, "MHD_get_connection_info"));
            m.stop_daemon = reinterpret_cast<decltype(m.stop_daemon)>(::dlsym(handle, "MHD_stop_daemon"));
            m.start_daemon = reinterpret_cast<decltype(m.start_daemon)>(::dlsym(handle, "MHD_start_daemon"));
            m.run = reinterpret_cast<decltype(m.run)>(::dlsym(handle, "MHD_run"));
            m.quiesce_daemon = reinterpret_cast<decltype(m.quiesce_daemon)>(::dlsym(handle, "MHD_quiesce_daemon"));
            m.queue_response = reinterpret_cast<decltype(m.queue_response)>(::dlsym(handle, "MHD_queue_response"));
            m.get_timeout = reinterpret_cast<decltype(m.get_timeout)>(::dlsym(handle, "MHD_get_timeout"));
            m.get_daemon_info = reinterpret_cast<decltype(m.get_daemon_info)>(::dlsym(handle, "MHD_get_daemon_info"));
            m.get_connection_values = reinterpret_cast<decltype(m.get_connection_values)>(::dlsym(handle, "MHD_get_connection_values"));
            m.destroy_response = reinterpret_cast<decltype(m.destroy_response)>(::dlsym(handle, "MHD_destroy_response"));
            m.create_response_from_callback = reinterpret_cast<decltype(m.create_response_from_callback)>(::dlsym(handle, "MHD_create_response_from_callback"));
            m.create_response_from_buffer = reinterpret_cast<decltype(m.create_response_from_buffer)>(::dlsym(handle, "MHD_create_response_from_buffer"));
            m.add_response_header = reinterpret_cast<decltype(m.add_response_header)>(::dlsym(handle, "MHD_add_response_header"));
            m.suspend_connection = reinterpret_cast<decltype(m.suspend_connection)>(::dlsym(handle, "MHD_suspend_connection"));
            m.resume_connection = reinterpret_cast<decltype(m.resume_connection)>(::dlsym(handle, "MHD_resume_connection"));
        }
        if (!(m.lookup_connection_value && m.get_connection_info && m.stop_daemon && m.start_daemon && m.run && m.quiesce_daemon && m.queue_response && m.get_timeout && m.get_daemon_info && m.get_connection_values && m.destroy_response && m.create_response_from_callback && m.create_response_from_buffer && m.add_response_header && m.suspend_connection && m.resume_connection)) {
            const char* why = ::dlerror();
            m.error = std::string("cannot serve: sites are served through GNU libmicrohttpd, which cannot be loaded (") +
                      (why ? why : QUORIN_MICROHTTPD_SONAME) + "); install it with: apt-get install " + QUORIN_MICROHTTPD_PACKAGE;
        }
        return m;
    }();
    return loaded;
}

// A connection's memory: its head, what is being sent, the library's own records. A head longer than
// fits is answered 431 by the library itself.
constexpr std::size_t kConnectionMemory = 16 * 1024;
constexpr std::size_t kSendBlock = 8 * 1024;
constexpr std::size_t kSendBuffer = 256 * 1024;

// The request state the library keeps for us: the URI has come, then the head is being answered.
int gHeadBegun;
int gAnswering;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX decoded in place, but %00: the library hands the path on as a C string, which a zero byte would
// cut short ("/index.html%00.png" answered as "/index.html"). Left as it is, it names no file.
size_t unescape(void*, MHD_Connection*, char* text) {
    char* out = text;
    for (const char* in = text; *in;) {
        const int high = in[0] == '%' ? hexDigit(in[1]) : -1;
        const int low = high >= 0 ? hexDigit(in[2]) : -1;
        if (low >= 0 && (high | low) != 0) {
            *out++ = static_cast<char>(high * 16 + low);
            in += 3;
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
    return static_cast<size_t>(out - text);
}

HeadWait* headOf(HttpServer& server, MHD_Connection* connection) {
    const auto found = server.heads.find(connection);
    return found == server.heads.end() ? nullptr : &found->second;
}

void onConnection(void* cls, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code) {
    auto& server = *static_cast<HttpServer*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        server.heads.erase(connection);
        server.held.erase(connection);
        return;
    }
    const MHD_ConnectionInfo* info = library().get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    HeadWait wait;
    wait.fd = info ? info->connect_fd : -1;
    wait.since = Clock::now();
    server.heads[connection] = wait;
}

void* onRequestLine(void* cls, const char*, MHD_Connection* connection) {
    if (HeadWait* wait = headOf(*static_cast<HttpServer*>(cls), connection)) wait->begun = true;
    return &gHeadBegun;
}

// A request answered (or given up): the connection waits for the next head from now.
void onCompleted(void* cls, MHD_Connection* connection, void**, MHD_RequestTerminationCode) {
    if (HeadWait* wait = headOf(*static_cast<HttpServer*>(cls), connection)) {
        const int fd = wait->fd;
        *wait = HeadWait{};
        wait->fd = fd;
        wait->since = Clock::now();
    }
}

std::string numericAddress(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
        return text;
    }
    const in6_addr& six = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&six)) {
        // An IPv4 client of a socket listening on "::": the address as the client wrote it.
        ::inet_ntop(AF_INET, six.s6_addr + 12, text, sizeof text);
        return text;
    }
    ::inet_ntop(AF_INET6, &six, text, sizeof text);
    return text;
}

// The address a connection came to, for a server listening on all of them.
std::string reachedAddress(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = library().get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (!info || ::getsockname(info->connect_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return "";
    return numericAddress(reinterpret_cast<sockaddr*>(&local));
}

std::string header(MHD_Connection* connection, const char* name, bool& there) {
    const char* value = library().lookup_connection_value(connection, MHD_HEADER_KIND, name);
    there = value != nullptr;
    return value ? value : "";
}

Request requestOf(MHD_Connection* connection, const char* url, const char* method) {
    Request request;
    request.method = method;
    request.path = url;
    const char* page = library().lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "path");
    request.pagePath = page ? page : "";
    const char* since = library().lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "since");
    request.since = since ? since : "";
    request.host = header(connection, MHD_HTTP_HEADER_HOST, request.hasHost);
    request.fetchSite = header(connection, "Sec-Fetch-Site", request.hasFetchSite);
    const int fields = library().get_connection_values(connection, MHD_HEADER_KIND, nullptr, nullptr);
    request.fields = fields > 0 ? static_cast<std::size_t>(fields) : 0;
    const MHD_ConnectionInfo* size = library().get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    request.headBytes = size ? size->header_size : 0;
    return request;
}

// A file's bytes with the page script put in, read as they are sent.
struct FileBody {
    SiteFile file;
    std::string script;
    std::uint64_t scriptAt = 0;
};

ssize_t readFileBody(void* cls, uint64_t position, char* into, size_t most) {
    const auto& body = *static_cast<FileBody*>(cls);
    const std::uint64_t scriptEnd = body.scriptAt + body.script.size();
    if (position >= body.scriptAt && position < scriptEnd) {
        const std::size_t count = std::min<std::uint64_t>(most, scriptEnd - position);
        std::memcpy(into, body.script.data() + (position - body.scriptAt), count);
        return static_cast<ssize_t>(count);
    }
    const std::uint64_t end = position < body.scriptAt ? body.scriptAt : body.file.size + body.script.size();
    const std::uint64_t at = position < body.scriptAt ? position : position - body.script.size();
    const ssize_t got = ::pread(body.file.fd, into, std::min<std::uint64_t>(most, end - position), static_cast<off_t>(at));
    // The file shorter than it was (site files are never written in place, so this is damage): the
    // client is told by the connection's end that the answer is not whole.
    return got > 0 ? got : MHD_CONTENT_READER_END_WITH_ERROR;
}

void freeFileBody(void* cls) {
    auto* body = static_cast<FileBody*>(cls);
    closeSiteFile(body->file);
    delete body;
}

MHD_Result sendAnswer(MHD_Connection* connection, Answer& answer) {
    MHD_Response* response = nullptr;
    if (answer.file.kind == SiteFile::Kind::Found) {
        auto* body = new FileBody{answer.file, std::move(answer.script), answer.scriptAt};
        answer.file = SiteFile{};
        response = library().create_response_from_callback(body->file.size + body->script.size(), kSendBlock, readFileBody,
                                                     body, freeFileBody);
        if (!response) freeFileBody(body);
    } else {
        response = library().create_response_from_buffer(answer.body.size(), answer.body.data(), MHD_RESPMEM_MUST_COPY);
    }
    if (!response) return MHD_NO;
    for (const auto& [name, value] : answer.headers) library().add_response_header(response, name.c_str(), value.c_str());
    const MHD_Result queued = library().queue_response(connection, static_cast<unsigned>(answer.status), response);
    library().destroy_response(response);
    return queued;
}

MHD_Result onRequest(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                     const char*, size_t* uploadSize, void** state) {
    auto& server = *static_cast<HttpServer*>(cls);
    if (*state != &gAnswering) {
        // The head has come whole.
        *state = &gAnswering;
        if (HeadWait* wait = headOf(server, connection)) wait->answering = true;
        // A GET or HEAD without a body is answered at the library's next call, which keeps the
        // connection open for the next request; anything else now, unread, and the connection closed.
        const bool body = library().lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH) ||
                          library().lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING);
        const bool plain = std::strcmp(method, "GET") == 0 || std::strcmp(method, "HEAD") == 0;
        if (plain && !body) return MHD_YES;
    } else if (*uploadSize != 0) {
        *uploadSize = 0;
        return MHD_YES;
    }
    Origin origin = server.origin;
    if (server.everyAddress) origin.reached = reachedAddress(connection);
    Request request = requestOf(connection, url, method);
    // A status question held before is answered now, whatever the generation; and beyond the most
    // held, at once: a page then asks again a little later, as a page that cannot share one does.
    const auto held = server.held.find(connection);
    if (held != server.held.end()) {
        request.mayHold = false;
        server.held.erase(held);
    }
    if (server.held.size() >= kMostHeld) request.mayHold = false;
    Answer answer = answerRequest(request, *server.served, origin);
    if (answer.hold) {
        // Not polled while it waits: no byte from the client is read meanwhile, and no timeout runs.
        server.held[connection] = {Clock::now() + std::chrono::milliseconds(kHoldMilliseconds), false};
        library().suspend_connection(connection);
        return MHD_YES;
    }
    const MHD_Result sent = sendAnswer(connection, answer);
    closeSiteFile(answer.file);
    return sent;
}

// The first of the address's sockets that can listen there, bound and listening; -1 if none, with
// `why` the reason the system gave for the last that could not.
int listenOn(const std::string& address, int port, Status& why) {
    const std::string where = "cannot listen on " + address + (port ? ":" + std::to_string(port) : "");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (const int looked = ::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found); looked != 0) {
        why = failed(where + ": " + ::gai_strerror(looked));
        return -1;
    }
    int fd = -1;
    for (const addrinfo* at = found; at && fd < 0; at = at->ai_next) {
        fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at->ai_protocol);
        if (fd < 0) {
            why = systemFailed(where, errno);
            continue;
        }
        // Not SO_REUSEPORT, which would let a second server share the port unseen.
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // Each connection takes this send buffer with it: a client that never reads holds that much
        // of the system's memory, not the several megabytes a loopback buffer grows to.
        const int sendBuffer = static_cast<int>(kSendBuffer);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        if (::bind(fd, at->ai_addr, at->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            why = systemFailed(where, errno);
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

// Descriptors enough for every connection, where the system allows; the connections allowed are
// fewer where it does not.
unsigned connectionsAllowed() {
    constexpr rlim_t kSpare = 64;  // the sites' files, the watch, the build's pipe, standard streams
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 256;
    const rlim_t wanted = kMostConnections + kSpare;
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur > 2 * kSpare ? static_cast<unsigned>(std::min<rlim_t>(kMostConnections, limit.rlim_cur - kSpare))
                                       : 16;
}

}  // namespace

Status startHttpServer(HttpServer& server, const std::string& address, int port, const Served& served) {
    if (!library().error.empty()) return failed(library().error);
    Status why;
    server.listenFd = listenOn(address, port, why);
    if (server.listenFd < 0) return why;
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(server.listenFd, reinterpret_cast<sockaddr*>(&bound), &length);
    const auto* four = reinterpret_cast<const sockaddr_in*>(&bound);
    const auto* six = reinterpret_cast<const sockaddr_in6*>(&bound);
    server.everyAddress = bound.ss_family == AF_INET ? four->sin_addr.s_addr == htonl(INADDR_ANY)
                                                     : IN6_IS_ADDR_UNSPECIFIED(&six->sin6_addr);
    server.origin.port = ntohs(bound.ss_family == AF_INET ? four->sin_port : six->sin6_port);
    // A name stays the name (the Host a browser sends for it); an address is written as a browser
    // writes it.
    in6_addr parsed{};
    const bool numeric = ::inet_pton(AF_INET, address.c_str(), &parsed) == 1 || ::inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
    server.origin.address = numeric ? numericAddress(reinterpret_cast<sockaddr*>(&bound)) : address;
    server.served = &served;
    server.daemon = library().start_daemon(
        MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | (bound.ss_family == AF_INET6 ? MHD_USE_IPv6 : 0), 0, nullptr, nullptr, onRequest, &server,
        MHD_OPTION_LISTEN_SOCKET, server.listenFd, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
        MHD_OPTION_CONNECTION_LIMIT, connectionsAllowed(), MHD_OPTION_CONNECTION_TIMEOUT, kStalledSeconds,
        MHD_OPTION_NOTIFY_CONNECTION, onConnection, &server, MHD_OPTION_NOTIFY_COMPLETED, onCompleted, &server,
        MHD_OPTION_URI_LOG_CALLBACK, onRequestLine, &server, MHD_OPTION_UNESCAPE_CALLBACK, unescape, &server,
        MHD_OPTION_END);
    if (!server.daemon) {
        ::close(server.listenFd);
        server.listenFd = -1;
        return failed("cannot serve on " + address + ": the HTTP library would not start");
    }
    const MHD_DaemonInfo* epoll = library().get_daemon_info(server.daemon, MHD_DAEMON_INFO_EPOLL_FD);
    if (!epoll) {
        stopHttpServer(server);
        return failed("cannot serve on " + address + ": the HTTP library gave no descriptor to wait on");
    }
    server.pollFd = epoll->epoll_fd;
    return {};
}

int httpServerWait(const HttpServer& server, Clock::time_point now) {
    long long wait = -1;
    MHD_UNSIGNED_LONG_LONG libraryWait = 0;
    if (server.daemon && library().get_timeout(server.daemon, &libraryWait) == MHD_YES)
        wait = static_cast<long long>(libraryWait);
    for (const auto& [connection, question] : server.held) {
        const auto due = question.woken ? now : question.until;
        const long long left = due <= now ? 0 : std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
        wait = wait < 0 ? left : std::min(wait, left);
    }
    for (const auto& [connection, head] : server.heads) {
        if (head.answering || head.closing) continue;
        const auto due = head.since + std::chrono::milliseconds(kHeadMilliseconds);
        const long long left = due <= now ? 0 : std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
        wait = wait < 0 ? left : std::min(wait, left);
    }
    return static_cast<int>(std::min<long long>(wait, 60'000));
}

void wakeHeldQuestions(HttpServer& server, bool all, Clock::time_point now) {
    for (auto& [connection, question] : server.held) {
        if (question.woken || (!all && question.until > now)) continue;
        question.woken = true;
        library().resume_connection(connection);
    }
}

void runHttpServer(HttpServer& server, Clock::time_point now) {
    if (!server.daemon) return;
    wakeHeldQuestions(server, false, now);
    library().run(server.daemon);
    static constexpr char kTimedOut[] =
        "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n"
        "X-Content-Type-Options: nosniff\r\nCross-Origin-Resource-Policy: same-origin\r\n\r\n";
    for (auto& [connection, head] : server.heads) {
        if (head.answering || head.closing || now - head.since < std::chrono::milliseconds(kHeadMilliseconds)) continue;
        // Nothing of ours is being sent on it while its head is read, so the answer goes alone. The
        // library sees the connection end and closes it (at its next run).
        if (head.begun) (void)::send(head.fd, kTimedOut, sizeof kTimedOut - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown(head.fd, SHUT_RDWR);
        head.closing = true;
    }
}

void stopHttpServer(HttpServer& server) {
    if (server.daemon) {
        // The library stops only with no connection suspended.
        wakeHeldQuestions(server, true, Clock::now());
        library().run(server.daemon);
        // Handed back first: the library would close it otherwise, and then so would this.
        const MHD_socket listening = library().quiesce_daemon(server.daemon);
        if (listening != MHD_INVALID_SOCKET) server.listenFd = listening;
        else server.listenFd = -1;
        library().stop_daemon(server.daemon);
    }
    server.daemon = nullptr;
    server.heads.clear();
    server.held.clear();
    if (server.listenFd >= 0) ::close(server.listenFd);
    server.listenFd = -1;
    server.pollFd = -1;
}

}  // namespace quorin
