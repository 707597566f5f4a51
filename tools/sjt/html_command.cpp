// sjt html PATH... -o DIR: the web site export, of one subject (src/publish/html_site) or of a whole
// archive (src/publish/site_export, one pipeline for both).
#include <unistd.h>

#include <limits>
#include <string>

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
