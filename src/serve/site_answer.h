// What sjt serve answers to one request, decided apart from the HTTP server that carries it
// (http_server.h): the site's files, its page script (/_sjt/reload.js) and the status each open page
// asks for (/_sjt/status.js), and nothing for anyone but the site's own pages.
//
// A request is answered only when its head is small (kLongestHead bytes, kMostHeadFields fields) and
// its Host names the site's origin: the address it was reached at, or localhost, each with the port
// (a name of another's, as DNS rebinding gives, is refused). Every answer carries
// Cross-Origin-Resource-Policy: same-origin and X-Content-Type-Options: nosniff, so that a page of
// another origin can neither load the site's scripts nor read them as something else; the status and
// page scripts answer only requests the browser says are same-origin (Sec-Fetch-Site).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "serve/served_site.h"

namespace quorin {

inline constexpr std::size_t kLongestHead = 8192;
inline constexpr std::size_t kMostHeadFields = 100;

struct Request {
    std::string method;
    std::string path;      // percent-decoded, without the query
    std::string pagePath;  // status.js's ?path=: the page that asks, percent-decoded
    bool hasHost = false;
    std::string host;
    bool hasFetchSite = false;
    std::string fetchSite;  // Sec-Fetch-Site
    std::size_t headBytes = 0;
    std::size_t fields = 0;
};

// What a request's Host may name, with `port`: the address listened on, localhost, and, listening on
// every address of the machine (0.0.0.0 or ::), the one the request came to.
struct Origin {
    std::string address;  // numeric addresses as inet_ntop writes them, IPv6 without brackets
    int port = 0;
    std::string reached;  // "" unless listening on every address
};

// The site served and the errors of the last build tried ("" when it built).
struct Served {
    std::shared_ptr<SiteBuild> site;
    std::string errors;
};

struct Answer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    SiteFile file;             // Found: the body is this file, `script` put in at `scriptAt`
    std::string script;
    std::uint64_t scriptAt = 0;
};

// The answer, its file (if any) open for the caller to send and close.
Answer answerRequest(const Request& request, const Served& served, const Origin& origin);

// Whether a Host header names the origin (letter case aside).
bool hostAllowed(std::string_view host, const Origin& origin);

// Where a folder named without its closing slash is redirected: the same path with it, one slash
// first however many the request had (so never "//NAME", a link to another host), percent-encoded.
std::string folderLocation(std::string_view path);

}  // namespace quorin
