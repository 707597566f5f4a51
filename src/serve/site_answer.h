// What sjt serve answers to one request, decided apart from the HTTP server that carries it
// (http_server.h): the site's files, its page script (/_sjt/reload.js) and the status each open page
// asks for (/_sjt/status.json), and nothing for anyone but the site's own pages.
//
// The status says which build is served, whether the asking page's file is in it, and the errors of
// the last build tried, with a generation that changes whenever any of that does. A question that
// names the generation its page has (?since=G) is held until the generation moves on, so that a save
// reaches the page as soon as it is built, and an open page costs one question per change, not one
// every few hundred milliseconds.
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
    std::string pagePath;  // the status's ?path=: the page that asks, percent-decoded
    std::string since;     // the status's ?since=: the generation the page has
    bool mayHold = true;   // a status question may be held (not once it has been, nor past the most held)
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

// The site served and the errors of the last build tried ("" when it built); the generation moves on
// with each change of either.
struct Served {
    std::shared_ptr<SiteBuild> site;
    std::string errors;
    std::uint64_t generation = 1;
};

struct Answer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    SiteFile file;             // Found: the body is this file, `script` put in at `scriptAt`
    std::string script;
    std::uint64_t scriptAt = 0;
    bool hold = false;         // a status question to be answered once the generation moves on
};

// The answer, its file (if any) open for the caller to send and close.
Answer answerRequest(const Request& request, const Served& served, const Origin& origin);

// Whether a Host header names the origin (letter case aside).
bool hostAllowed(std::string_view host, const Origin& origin);

// Where a folder named without its closing slash is redirected: the same path with it, one slash
// first however many the request had (so never "//NAME", a link to another host), percent-encoded.
std::string folderLocation(std::string_view path);

}  // namespace quorin
