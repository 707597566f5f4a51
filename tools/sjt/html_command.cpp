// sjt html PATH... -o DIR: the web site export, of one subject (src/publish/html_site) or of a whole
// archive (src/publish/site_export, one pipeline for both).
#include <unistd.h>

#include <cctype>
#include <limits>
#include <string>

#include "console/cp437.h"
#include "publish/site_export.h"
#include "sjt/command_line.h"
#include "sjt/commands.h"

namespace sjt {

namespace {

// A count of 1 or more.
bool positive(std::string_view text, int& value) {
    const std::optional<long long> number = wholeNumber(text, 1, std::numeric_limits<int>::max());
    if (number) value = static_cast<int>(*number);
    return number.has_value();
}

// Text for a title: UTF-8 with no control character, which no page could show.
bool showable(std::string_view text) {
    if (text.empty()) return false;
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const std::size_t length = quorin::decodeUtf8Character(text.substr(at), c);
        if (length == 0 || c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
        at += length;
    }
    return true;
}

// An http:// or https:// address with a host and no query or fragment, as the top of a site is
// published; "" when `text` is none. It ends in '/', as a folder's address does.
std::string siteAddress(const std::string& text) {
    const std::size_t scheme = text.find("://");
    if (scheme == std::string::npos || (text.compare(0, scheme, "http") != 0 && text.compare(0, scheme, "https") != 0))
        return "";
    const std::size_t host = scheme + 3;
    const std::size_t end = text.find('/', host);
    if (end == host || host == text.size()) return "";
    for (unsigned char c : text)
        if (c <= ' ' || c >= 0x7F || std::string_view("\"'<>\\^`{|}?#").find(static_cast<char>(c)) != std::string_view::npos)
            return "";
    return text.back() == '/' ? text : text + "/";
}

// A language tag as HTML's lang takes it: a primary language of 2 or 3 letters, then subtags of 1 to
// 8 letters or digits ("en", "fr-CA", "zh-Hant-TW").
bool languageTag(std::string_view text) {
    std::size_t part = 0, length = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '-') {
            if (part == 0 ? (length < 2 || length > 3) : (length < 1 || length > 8)) return false;
            ++part;
            length = 0;
        } else if (std::isalnum(static_cast<unsigned char>(text[i])) && (part > 0 || std::isalpha(static_cast<unsigned char>(text[i])))) {
            ++length;
        } else {
            return false;
        }
    }
    return text.size() <= 35;
}

}  // namespace

int htmlCommand(const ParsedCommand& command) {
    quorin::SiteOptions options;
    options.paths = command.operands;
    options.folder = command.value("output");
    options.join = command.has("join");
    if (command.has("jobs") && !positive(command.value("jobs"), options.jobs))
        return usageError(command, "-j takes a number of subjects, 1 or more, not " + command.value("jobs"));
    if (command.has("shard")) {
        const std::string share = command.value("shard");
        const std::size_t slash = share.find('/');
        if (slash == std::string::npos || !positive(std::string_view(share).substr(0, slash), options.shard) ||
            !positive(std::string_view(share).substr(slash + 1), options.shards) || options.shard > options.shards)
            return usageError(command, "--shard takes K/N, share K of N (1 <= K <= N), not " + share);
    }
    if (options.join && options.shards > 0)
        return usageError(command, "--join makes the site from all the shares: no --shard with it");
    if (command.has("title")) {
        options.title = command.value("title");
        if (!showable(options.title)) return usageError(command, "--title takes text a page can show: UTF-8, no control characters");
    }
    if (command.has("base-url")) {
        options.baseUrl = siteAddress(command.value("base-url"));
        if (options.baseUrl.empty())
            return usageError(command, "--base-url takes the site's http:// or https:// address, without ? or #, not " +
                                           command.value("base-url"));
    }
    if (command.has("lang")) {
        options.lang = command.value("lang");
        if (!languageTag(options.lang)) return usageError(command, "--lang takes a language code such as en or fr-CA, not " + options.lang);
    }

    if (!command.has("quiet") && ::isatty(STDERR_FILENO)) options.progress = stderr;
    if (!quorin::sitesAnswerKeys())
        reportLine("sjt html: this sjt was built without Emscripten, so the site is links only: its pages show "
                   "each screen but answer no keys");
    const quorin::SiteResult result = quorin::exportSite(options);
    for (const std::string& warning : result.warnings) reportLine(warning);
    for (const std::string& problem : result.problems) reportError(problem);
    if (!result.error.empty()) {
        reportError(result.error);
        return kFailed;
    }
    if (options.progress && !result.alone)
        reportLine("sjt html: " + std::to_string(result.subjects) + " subjects in " + options.folder + ", " +
                   std::to_string(result.exported) + " exported, " + std::to_string(result.subjects - result.exported) +
                   " unchanged");
    return result.problems.empty() ? kOk : kFailed;
}

}  // namespace sjt
