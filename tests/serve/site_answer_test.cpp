// What serve answers, request by request, apart from any socket: the site's files, the page script
// and the status, and nothing for a head too large, a Host not the site's, another method, or a
// status asked for by another site's page. Every answer says same-origin and nosniff.
#include "serve/site_answer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/files.h"
#include "support/journey.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::writeFile;

TEST(SiteAnswer, OnlyTheSitesOwnHostIsAnswered) {
    struct Case {
        Origin origin;
        const char* host;
        bool allowed;
    };
    // The third field is the address a request came to. It is empty here because these origins
    // listen on one particular address.
    const Origin loopback{"127.0.0.1", 8080, ""};
    // An IPv6 address has colons of its own, so a Host has to put it in brackets to set the port
    // apart: [::1]:8080 passes and ::1:8080 does not.
    const Origin six{"::1", 8080, ""};
    const Origin web{"127.0.0.1", 80, ""};
    const Case cases[] = {
        {loopback, "127.0.0.1:8080", true},
        {loopback, "localhost:8080", true},
        {loopback, "LocalHost:8080", true},
        {loopback, "127.0.0.1", false},
        {loopback, "localhost", false},
        {loopback, "127.0.0.1:80", false},
        {loopback, "127.0.0.1:8080.evil.example", false},
        {loopback, "evil.example:8080", false},
        {loopback, "127.0.0.2:8080", false},
        {loopback, "", false},
        {six, "[::1]:8080", true},
        {six, "::1:8080", false},
        {six, "localhost:8080", true},
        {web, "127.0.0.1", true},  // a browser leaves out port 80
        {web, "localhost", true},
        {web, "127.0.0.1:80", true},
        {{"myhost.example", 8080, ""}, "MyHost.example:8080", true},
        // Listening on every address: that address as written, and the one a request came to.
        {{"0.0.0.0", 8080, "192.168.1.5"}, "192.168.1.5:8080", true},
        {{"0.0.0.0", 8080, "192.168.1.5"}, "0.0.0.0:8080", true},
        {{"0.0.0.0", 8080, "192.168.1.5"}, "192.168.1.6:8080", false},
        {{"::", 8080, "fe80::1"}, "[fe80::1]:8080", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin.address + " " + std::to_string(c.origin.port) + " and Host: " + c.host);
        EXPECT_EQ(hostAllowed(c.host, c.origin), c.allowed);
    }
}

// A Location that starts with two slashes is read by a browser as another host, so the leading
// slashes must shrink to one: ///evil.example/x becomes /evil.example/x/. Doubled slashes further
// in stay as they are. A space and bytes beyond ASCII are percent-encoded one by one, so the two
// bytes of C3 A9 give %C3%A9.
TEST(SiteAnswer, AFolderIsRedirectedToItselfWithOneSlashFirst) {
    struct Case {
        const char* path;
        const char* location;
    };
    for (const Case& c : {Case{"/subjects", "/subjects/"}, Case{"//subjects", "/subjects/"},
                          Case{"///evil.example/x", "/evil.example/x/"}, Case{"/a//b", "/a//b/"},
                          Case{"/a b/\xC3\xA9", "/a%20b/%C3%A9/"}}) {
        EXPECT_EQ(folderLocation(c.path), c.location) << c.path;
    }
}

// The folder is declared before what is served from it. Members are destroyed in reverse order, so
// the site is let go while its folder still exists.
struct Site {
    TempFolder work;
    Served served;
    Site() {
        served.site = builtSite(work.path, 4);
        // This folder has no index.html. It is there to be asked for without its closing slash.
        fs::create_directories(served.site->root + "/subjects");
        writeFile(served.site->root + "/index.html", "<html><body><p>index</p></body></html>\n");
        writeFile(served.site->root + "/screen.css", "p {}\n");
        // Errors stand beside a site that is still served, and the angle brackets show how the
        // status escapes them.
        served.errors = "guide.sjs:2:13: error: <this>";
    }
};

// A request that passes every check: its Host fits the origin the tests use and its head is within
// both limits. Each case then changes what it is about, so the status it gets comes from that
// change.
Request get(const std::string& path) {
    Request request;
    request.method = "GET";
    request.path = path;
    request.hasHost = true;
    request.host = "127.0.0.1:8080";
    request.headBytes = 100;
    request.fields = 3;
    return request;
}

// Gives the first value under exactly this name, or an empty string when there is none, so
// comparing with "" tests that a header is present.
std::string headerOf(const Answer& answer, const std::string& name) {
    for (const auto& [key, value] : answer.headers)
        if (key == name) return value;
    return "";
}

TEST(SiteAnswer, EachRequestItsAnswerAndEveryAnswerSameOriginOnly) {
    Site site;
    const Origin origin{"127.0.0.1", 8080, ""};
    struct Case {
        const char* what;
        Request request;
        int status;
    };
    std::vector<Case> cases;
    cases.push_back({"a page", get("/"), 200});
    cases.push_back({"a stylesheet", get("/screen.css"), 200});
    cases.push_back({"a folder without its slash", get("//subjects"), 301});
    cases.push_back({"nothing", get("/nothing.html"), 404});
    cases.push_back({"the page script", get("/_sjt/reload.js"), 200});
    cases.push_back({"nothing of serve's own", get("/_sjt/other.js"), 404});
    Request status = get("/_sjt/status.json");
    status.pagePath = "/";
    cases.push_back({"the status, no Sec-Fetch-Site", status, 200});
    // The cases hold copies of the request, so changing it here leaves those already added as they
    // were.
    status.hasFetchSite = true;
    status.fetchSite = "same-origin";
    cases.push_back({"the status for the site's page", status, 200});
    // Once Sec-Fetch-Site is present, only same-origin is let through; even none, which a browser
    // sends for an address the user typed, is refused.
    for (const char* from : {"cross-site", "same-site", "none"}) {
        status.fetchSite = from;
        cases.push_back({"the status for a page elsewhere", status, 403});
    }
    Request head = get("/");
    head.method = "HEAD";
    cases.push_back({"HEAD", head, 200});
    Request post = get("/");
    post.method = "POST";
    cases.push_back({"POST", post, 405});
    Request other = get("/");
    other.host = "evil.example:8080";
    cases.push_back({"another host", other, 421});
    other.hasHost = false;
    cases.push_back({"no host", other, 421});
    Request big = get("/");
    // Both limits are inclusive: a head exactly at the two of them is answered, and one more byte
    // or one more field gives 431.
    big.headBytes = kLongestHead;
    big.fields = kMostHeadFields;
    cases.push_back({"the largest head", big, 200});
    big.headBytes = kLongestHead + 1;
    cases.push_back({"a head too long", big, 431});
    // Back to a small size, so that the number of fields alone is over its limit.
    big.headBytes = 100;
    big.fields = kMostHeadFields + 1;
    cases.push_back({"a head of too many fields", big, 431});

    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answer answer = answerRequest(c.request, site.served, origin);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(headerOf(answer, "Cross-Origin-Resource-Policy"), "same-origin");
        EXPECT_EQ(headerOf(answer, "X-Content-Type-Options"), "nosniff");
        EXPECT_NE(headerOf(answer, "Content-Type"), "");
        // An open file comes only with a 200 for something in the site, HEAD included. The script
        // and the status under /_sjt/ are 200 without a file.
        EXPECT_EQ(answer.file.kind == SiteFile::Kind::Found, c.status == 200 && c.request.path.rfind("/_sjt/", 0) != 0);
        closeSiteFile(answer.file);
    }

    Answer page = answerRequest(get("/"), site.served, origin);
    // The offset is 24, just before the closing body tag, and the script's address carries the
    // build number 4 from the fixture.
    EXPECT_EQ(page.scriptAt, std::string("<html><body><p>index</p>").size());
    EXPECT_EQ(page.script, "<script src=\"/_sjt/reload.js?build=4\"></script>\n");
    closeSiteFile(page.file);
    EXPECT_EQ(headerOf(answerRequest(get("//subjects"), site.served, origin), "Location"), "/subjects/");
    EXPECT_EQ(headerOf(answerRequest(post, site.served, origin), "Allow"), "GET, HEAD");
    // The loop above left this at none, which would give 403.
    status.fetchSite = "same-origin";
    const Answer told = answerRequest(status, site.served, origin);
    EXPECT_EQ(told.body, "{\"generation\":1,\"build\":4,\"there\":true,\"errors\":\"guide.sjs:2:13: error: \\u003cthis\\u003e\"}\n");
    EXPECT_EQ(headerOf(told, "Cache-Control"), "no-store");
    EXPECT_EQ(headerOf(told, "Content-Type"), "application/json");
    // A page the site does not have is still a 200 with the build number; only "there" turns
    // false.
    status.pagePath = "/gone.html";
    EXPECT_NE(answerRequest(status, site.served, origin).body.find("\"build\":4,\"there\":false,"), std::string::npos);

    // A question that names the generation its page has waits for the next; one of another is
    // answered at once, and so is one that may not be held (held once already, or too many held).
    struct Held {
        const char* since;
        bool mayHold;
        bool held;
    };
    // The generation is 1 here, as the body above shows. The text must match as a whole, so 1x is
    // not taken for 1.
    for (const Held& c : {Held{"1", true, true}, Held{"0", true, false}, Held{"", true, false}, Held{"1x", true, false},
                          Held{"1", false, false}}) {
        SCOPED_TRACE(std::string(c.since) + (c.mayHold ? "" : ", not to be held"));
        status.since = c.since;
        status.mayHold = c.mayHold;
        const Answer asked = answerRequest(status, site.served, origin);
        EXPECT_EQ(asked.hold, c.held);
        // A held answer has no body yet, while one given at once always has its text.
        EXPECT_EQ(asked.body.empty(), c.held);
    }
    // Held or not, only for the site's own pages.
    status.since = "1";
    status.mayHold = true;
    status.fetchSite = "cross-site";
    // This question would be held if it came from the site's own page, so the 403 shows that the
    // origin check wins over holding.
    EXPECT_EQ(answerRequest(status, site.served, origin).status, 403);
    EXPECT_FALSE(answerRequest(status, site.served, origin).hold);
}

}  // namespace
}  // namespace quorin
