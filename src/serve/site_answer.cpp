/*
 * Builds the status, headers and body for a request as an Answer value, without sending anything.
 * answerRequest calls routed, which tests head size, then Host, then method, and passes the
 * request on to scriptAnswer or siteAnswer. Whatever comes back, refusals included, then gets the
 * shared headers. A file found for a page leaves here still open inside the Answer, while the
 * status question closes the file it looks at.
 */
#include "serve/site_answer.h"

#include "publish/html_screen.h"
#include "publish/search_index.h"
#include "publish/web_text.h"
#include "serve/reload_script.h"
#include "subject/host_files.h"

namespace quorin {

namespace {

const std::string kScriptFolder = "/_sjt/";
const std::string kReloadPath = "/_sjt/reload.js";
const std::string kStatusPath = "/_sjt/status.json";
const std::string kTextType = "text/plain; charset=utf-8";

Answer plain(int status, const std::string& text) {
    Answer answer;
    answer.status = status;
    answer.headers.emplace_back("Content-Type", kTextType);
    answer.body = text;
    return answer;
}

Answer siteAnswer(const Request& request, const SiteBuild& site) {
    Answer answer;
    answer.file = openSiteFile(site.root, request.path);
    switch (answer.file.kind) {
        case SiteFile::Kind::Found: {
            const std::string type = contentTypeOf(answer.file.name);
            answer.headers.emplace_back("Content-Type", type);
            if (type.rfind("text/html", 0) == 0) {
                // The build number makes the script's address differ from one build to the next.
                // request.path has no query, so the comparison with kReloadPath still matches.
                answer.script = "<script src=\"" + kReloadPath + "?build=" + std::to_string(site.number) + "\"></script>\n";
                answer.scriptAt = scriptPlace(answer.file.fd, answer.file.size);
            }
            return answer;
        }
        case SiteFile::Kind::Folder:
            answer = plain(301, "Moved Permanently\n");
            answer.headers.emplace_back("Location", folderLocation(request.path));
            return answer;
        case SiteFile::Kind::Missing:
            break;
    }
    return plain(404, "Not Found\n");
}

Answer scriptAnswer(const Request& request, const Served& served) {
    // Only the site's own pages ask for these; a browser says where a request comes from.
    if (request.hasFetchSite && request.fetchSite != "same-origin") return plain(403, "Forbidden\n");
    Answer answer;
    answer.headers.emplace_back("Content-Type", "text/javascript; charset=utf-8");
    if (request.path == kReloadPath) {
        answer.body = std::string(kReloadScript);
        return answer;
    }
    if (request.path != kStatusPath) return plain(404, "Not Found\n");
    // Relies on Content-Type being the first header added above; adding another before it would
    // overwrite the wrong one.
    answer.headers.front().second = "application/json";
    answer.headers.emplace_back("Cache-Control", "no-store");
    // Compared as text, so an empty or malformed since, or "07" against generation 7, counts as
    // different and is answered at once. A held answer has no body: the question has to be put
    // again later to get one.
    if (request.mayHold && request.since == std::to_string(served.generation)) {
        answer.hold = true;
        return answer;
    }
    // Opened only to learn whether the page exists, and closed at once because this answer carries
    // no file. A folder counts as not there.
    SiteFile page = openSiteFile(served.site->root, request.pagePath);
    const bool there = page.kind == SiteFile::Kind::Found;
    closeSiteFile(page);
    answer.body = "{\"generation\":" + std::to_string(served.generation) + ",\"build\":" +
                  std::to_string(served.site->number) + ",\"there\":" + (there ? "true" : "false") +
                  ",\"errors\":" + jsonString(served.errors) + "}\n";
    return answer;
}

Answer routed(const Request& request, const Served& served, const Origin& origin) {
    // Both limits are inclusive: a head of exactly 8192 bytes with 100 fields passes.
    if (request.headBytes > kLongestHead || request.fields > kMostHeadFields)
        return plain(431, "Request Header Fields Too Large\n");
    if (!request.hasHost || !hostAllowed(request.host, origin))
        return plain(421, "Misdirected Request: this server answers only to the address it listens on and to "
                          "localhost, with its port\n");
    if (request.method != "GET" && request.method != "HEAD") {
        Answer answer = plain(405, "Method Not Allowed\n");
        answer.headers.emplace_back("Allow", "GET, HEAD");
        return answer;
    }
    // The prefix is tested before the site is looked at, so a site file under /_sjt/ is never
    // served. "/_sjt" without the closing slash is looked up in the site like any other path.
    if (request.path.rfind(kScriptFolder, 0) == 0) return scriptAnswer(request, served);
    return siteAnswer(request, *served.site);
}

}  // namespace

Answer answerRequest(const Request& request, const Served& served, const Origin& origin) {
    Answer answer = routed(request, served, origin);
    answer.headers.emplace_back("X-Content-Type-Options", "nosniff");
    answer.headers.emplace_back("Cross-Origin-Resource-Policy", "same-origin");
    // Only an answer that chose no caching rule gets "no-cache", which makes a browser check again
    // before reusing its copy. The status keeps its "no-store". The name is matched in exact case,
    // so a new answer must spell it "Cache-Control".
    bool cacheSet = false;
    for (const auto& [name, value] : answer.headers) cacheSet = cacheSet || name == "Cache-Control";
    if (!cacheSet) answer.headers.emplace_back("Cache-Control", "no-cache");
    return answer;
}

bool hostAllowed(std::string_view host, const Origin& origin) {
    const std::string port = std::to_string(origin.port);
    // A colon marks an IPv6 address, which a Host header writes in brackets: "::1" with port 8080
    // is compared as "[::1]:8080".
    const auto asHost = [](const std::string& address) {
        return address.find(':') != std::string::npos ? "[" + address + "]" : address;
    };
    for (const std::string& name : {asHost(origin.address), std::string("localhost"), asHost(origin.reached)}) {
        // origin.reached is often empty; without this skip a Host of just ":8080" would match.
        if (name.empty()) continue;
        if (equalIgnoringCase(host, name + ":" + port)) return true;
        // A browser leaves out the port that is the scheme's own.
        if (origin.port == 80 && equalIgnoringCase(host, name)) return true;
    }
    return false;
}

// The path arrives decoded, so it is encoded again for the header: "//my docs" loses both slashes
// and goes out as "/my%20docs/".
std::string folderLocation(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return "/" + urlPath(path) + "/";
}

}  // namespace quorin
