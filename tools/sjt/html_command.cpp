// sjt html PATH... -o DIR: the web site export, of one subject (src/publish/html_site) or of a whole
// archive (src/publish/collection_site).
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <string>

#include "publish/collection_site.h"
#include "publish/html_site.h"
#include "sjt/command_line.h"
#include "sjt/commands.h"

namespace sjt {

namespace {

bool positive(std::string_view text, int& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0;
}

}  // namespace

int htmlCommand(const ParsedCommand& command) {
    quorin::CollectionOptions options;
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

    std::error_code ignored;
    const bool lone = options.paths.size() == 1 && !options.join && options.shards == 0 &&
                      !std::filesystem::is_directory(options.paths.front(), ignored);
    if (lone) {
        const quorin::HtmlExportResult result = quorin::exportHtmlSite(options.paths.front(), options.folder);
        if (!result.warning.empty()) reportLine(result.warning);
        if (result.error.empty()) return kOk;
        reportError(result.error);
        return kFailed;
    }
    if (!command.has("quiet") && ::isatty(STDERR_FILENO)) options.progress = stderr;
    const quorin::CollectionResult result = quorin::exportCollectionSite(options);
    for (const std::string& warning : result.warnings) reportLine(warning);
    for (const std::string& problem : result.problems) reportError(problem);
    if (!result.error.empty()) {
        reportError(result.error);
        return kFailed;
    }
    if (options.progress)
        reportLine("sjt html: " + std::to_string(result.subjects) + " subjects in " + options.folder + ", " +
                   std::to_string(result.exported) + " exported, " + std::to_string(result.subjects - result.exported) +
                   " unchanged");
    return result.problems.empty() ? kOk : kFailed;
}

}  // namespace sjt
