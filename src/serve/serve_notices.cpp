#include "serve/serve_notices.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <thread>

extern char** environ;

namespace quorin {

namespace {

bool everyAddress(const std::string& address) { return address == "0.0.0.0" || address == "::"; }

bool isLoopback(const std::string& address) {
    return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

std::string url(const std::string& host, int port) {
    const bool bracketed = host.find(':') != std::string::npos;
    return "http://" + (bracketed ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

// The machine's own addresses beyond the loopback, of the families asked for.
std::vector<std::string> hostAddresses(bool withIpv6) {
    std::vector<std::string> found;
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0) return found;
    for (const ifaddrs* i = interfaces; i; i = i->ifa_next) {
        if (!i->ifa_addr || !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (i->ifa_addr->sa_family == AF_INET) {
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
        } else if (i->ifa_addr->sa_family == AF_INET6 && withIpv6) {
            const in6_addr& address = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr;
            if (IN6_IS_ADDR_LINKLOCAL(&address)) continue;  // needs the interface named to be reached
            ::inet_ntop(AF_INET6, &address, text, sizeof text);
        }
        if (*text && std::find(found.begin(), found.end(), text) == found.end()) found.emplace_back(text);
    }
    ::freeifaddrs(interfaces);
    return found;
}

// A line for standard error, written whole in one call: the thread that waits for the browser may
// write while the server reports a build.
void tell(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

// The desktop's browser on `address`: xdg-open, given it as an argument of its own through a shell
// that reports xdg-open's status on a pipe, which a thread reads. What it and the browser print goes
// to /dev/null; they run in a session of their own, with no signal blocked.
pid_t openInBrowser(const std::string& address) {
    const std::string cantOpen = "sjt: --open: no browser could be opened";
    const std::string yourself = "; open " + address + " in one yourself";
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return tell(cantOpen + " (" + std::strerror(errno) + ")" + yourself), 0;
    if (report[1] == 3) {  // a dup2 onto itself would keep its close-on-exec
        report[1] = ::fcntl(3, F_DUPFD_CLOEXEC, 4);
        ::close(3);
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&files, report[1], 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    std::string shell = "sh", dashC = "-c", script = "xdg-open \"$1\" 3>&-; echo $? >&3", name = "sjt", argument = address;
    char* arguments[] = {shell.data(), dashC.data(), script.data(), name.data(), argument.data(), nullptr};
    pid_t child = 0;
    const int error = posix_spawn(&child, "/bin/sh", &files, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    ::close(report[1]);
    if (error != 0) {
        ::close(report[0]);
        return tell(cantOpen + " (cannot start /bin/sh: " + std::strerror(error) + ")" + yourself), 0;
    }
    // The caller reaps the shell: only its report counts here.
    std::thread([fd = report[0], cantOpen, yourself] {
        std::string status;
        char c = 0;
        while (::read(fd, &c, 1) == 1 && c != '\n') status += c;
        ::close(fd);
        if (status == "0") return;
        if (status == "127") return tell(cantOpen + ": xdg-open is not installed (apt-get install xdg-utils)" + yourself);
        tell(cantOpen + " (xdg-open ended with status " + (status.empty() ? "unknown" : status) + ")" + yourself);
    }).detach();
    return child;
}

}  // namespace

std::vector<std::string> siteAddresses(const std::string& address, int port) {
    if (!everyAddress(address)) return {url(address, port)};
    std::vector<std::string> addresses{url(address == "::" ? "::1" : "127.0.0.1", port)};
    for (const std::string& host : hostAddresses(address == "::")) addresses.push_back(url(host, port));
    return addresses;
}

pid_t announceSite(const std::string& address, int port, bool open) {
    const std::vector<std::string> addresses = siteAddresses(address, port);
    for (const std::string& line : addresses) std::cout << line << "\n";
    std::cout.flush();
    if (!isLoopback(address))
        tell("sjt: listening on " + address + ": whoever reaches this machine can read the site");
    if (::isatty(STDERR_FILENO)) tell("Press Ctrl-C to stop.");
    return open ? openInBrowser(addresses.front()) : 0;
}

}  // namespace quorin
