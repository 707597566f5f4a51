#include "publish/site_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "files/fingerprint.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "authoring/source_guess.h"
#include "publish/html_screen.h"
#include "publish/html_site.h"
#include "publish/site_files.h"
#include "publish/search_index.h"
#include "publish/subject_collection.h"
#include "publish/subject_summary.h"
#include "publish/web_text.h"

namespace quorin {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSubjectsFolder = "subjects/";
constexpr const char* kShareHeader = "quorin-share";

// Every file a site of one subject is made of, and of many (or a share of them), as its folder
// output names them.
const std::string& aloneFiles() {
    static const std::string pattern = subjectPageFiles() + "|" + sharedSiteFiles() + "|" + siteEndFiles() + "|" + kSearchFiles;
    return pattern;
}

const std::string& archiveFiles() {
    static const std::string pattern = "index\\.html|" + sharedSiteFiles() + "|" + siteEndFiles() + "|\\.sjt-share|" + kSearchFiles +
                                       "|subjects/.+/(" + subjectPageFiles() + "|\\.sjt-part)";
    return pattern;
}

// What wrote a part: this very program, known by its own bytes, so that a changed sjt exports
// everything afresh rather than mixing pages of two versions. Where the program cannot be read, a
// stamp no earlier part can match.
const std::string& programStamp() {
    static const std::string stamp = [] {
        std::ifstream in("/proc/self/exe", std::ios::binary);
        std::uint64_t hash = kFingerprintStart;
        std::uint64_t length = 0;
        char buffer[1 << 16];
        while (in && (in.read(buffer, sizeof buffer), in.gcount() > 0)) {
            hash = fingerprintHash(std::string_view(buffer, static_cast<std::size_t>(in.gcount())), hash);
            length += static_cast<std::uint64_t>(in.gcount());
        }
        std::ostringstream text;
        if (length == 0)
            text << "unknown-" << ::getpid() << "-" << std::chrono::steady_clock::now().time_since_epoch().count();
        else
            text << "sjt-" << fingerprintText(length, hash);
        return text.str();
    }();
    return stamp;
}

SiteIdentity identityOf(const SiteOptions& options) { return {options.title, options.baseUrl, options.lang}; }

// What a part's pages were written by: this program, for a site of this identity (its title,
// address and language are on every page). A join compares the identity alone.
std::string identityStamp(const SiteIdentity& site) {
    return fingerprintText(0, fingerprintHash(site.title + '\n' + site.baseUrl + '\n' + site.lang, kFingerprintStart));
}
std::string partStamp(const SiteIdentity& site) { return programStamp() + "/" + identityStamp(site); }

// "../" for each folder of `folder` ("subjects/a/X.SJT/" gives "../../../").
std::string upToTop(const std::string& folder) {
    std::string up;
    for (char c : folder)
        if (c == '/') up += "../";
    return up;
}

// The files below `from` (an earlier site's folder of a subject, or a share's) as `folder` in the
// output: hard links where the file system allows, else copies. The earlier site stays untouched.
OutputStatus linkTree(const std::string& from, FolderOutput& output, const std::string& folder) {
    std::error_code error;
    fs::recursive_directory_iterator walk(from, error);
    if (error) return {false, "cannot read " + from + ": " + error.message()};
    for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (error) return {false, "cannot read " + from + ": " + error.message()};
        if (!walk->is_regular_file(error) || walk->is_symlink(error)) continue;
        const std::string name = folder + walk->path().lexically_relative(from).generic_string();
        if (OutputStatus linked = linkFolderFile(output, name, walk->path().string()); !linked.ok) return linked;
    }
    return {};
}

struct SubjectOutcome {
    bool ok = false;
    bool fresh = false;
    SubjectEntry entry;
    SubjectSearch search;  // a lone subject's, kept for the index; an archive's are in their parts
    std::string problem;   // the subject is left out
    std::string warning;
    std::string fatal;     // the site cannot be written
    std::string titleWords;  // the subject's title as its pages give it
};

// Where a subject's pages go in the site: its folder, the way back up to the shared files and the
// catalogue, and whether its opening holds the search (a lone subject's, which has no catalogue).
SubjectSiteLayout layoutOf(const CollectedSubject& subject, bool alone, const SiteIdentity& site) {
    if (alone) return {"", "", "", site};
    const std::string folder = kSubjectsFolder + subject.key + "/";
    const std::string up = upToTop(folder);
    return {folder, up, up + "index.html", site};
}

SubjectOutcome exportSubject(const CollectedSubject& subject, FolderOutput& output, bool alone, const SiteIdentity& site) {
    SubjectOutcome outcome;
    const SubjectSiteLayout layout = layoutOf(subject, alone, site);
    const std::string& folder = layout.folder;
    InputFile input = readSubjectInput(subject.path);
    if (!input.ok) return outcome.problem = input.error, outcome;
    outcome.warning = input.warning;
    const std::string source = contentFingerprint(input.bytes);

    // Unchanged since the earlier site: its pages as they were.
    const std::string earlierFolder = output.target + "/" + folder;
    SubjectEntry earlier;
    if (!alone && readSubjectEntry(earlierFolder + kSubjectPartFile, earlier) && earlier.stamp == partStamp(site) &&
        earlier.source == source && earlier.key == subject.key && earlier.folder == folder) {
        if (linkTree(earlierFolder, output, folder).ok) {
            outcome.ok = true;
            outcome.entry = earlier;
            return outcome;
        }
        std::error_code ignored;
        fs::remove_all(output.temporary.path + "/" + folder, ignored);
    }

    if (looksLikeSubjectSource(input.bytes))
        return outcome.problem = subject.path + " is a subject source, not a subject file (sjt build makes one)", outcome;
    const int records = recordCount(input.bytes.size());
    // The pages, the search and the fingerprint all come from this one read of the file.
    PublishedSubject published;
    if (std::string problem = openPublishedInput(subject.path, std::move(input), {}, published); !problem.empty())
        return outcome.problem = problem, outcome;
    const std::vector<PageScreen> screens = subjectScreens(published);
    SubjectSearch search = subjectSearch(published, screens, folder);
    SubjectEntry& entry = outcome.entry;
    entry.key = subject.key;
    entry.folder = folder;
    entry.name = headerName(published);
    entry.title = headerTitle(published);
    entry.pages = directoryPages(published);
    entry.records = records;
    entry.blocks = static_cast<int>(search.blocks.size());
    entry.stamp = partStamp(site);
    entry.source = source;
    outcome.titleWords = subjectTitleWords(published.title, published.subjectName);
    OutputStatus status = writeSubjectPages(published, screens, output, layout);
    if (status.ok && !alone) status = writeFolderFile(output, folder + kSubjectPartFile, subjectPartText(entry, search));
    if (!status.ok) return outcome.fatal = status.error, outcome;
    if (alone) outcome.search = std::move(search);
    outcome.ok = true;
    outcome.fresh = true;
    return outcome;
}

// A counter of subjects on a terminal, at most ten times a second, and once at the end.
struct Progress {
    std::FILE* out = nullptr;
    std::size_t total = 0;
    std::atomic<std::size_t> done{0};
    std::mutex lock;
    std::chrono::steady_clock::time_point shown{};
};

void advance(Progress& progress) {
    const std::size_t done = ++progress.done;
    if (!progress.out) return;
    const std::lock_guard<std::mutex> hold(progress.lock);
    const auto now = std::chrono::steady_clock::now();
    if (done != progress.total && now - progress.shown < std::chrono::milliseconds(100)) return;
    progress.shown = now;
    std::fprintf(progress.out, "\rsjt html: %zu/%zu subject files%s", done, progress.total, done == progress.total ? "\n" : "");
    std::fflush(progress.out);
}

std::vector<SubjectOutcome> exportSubjects(const std::vector<CollectedSubject>& subjects, FolderOutput& output,
                                           const SiteOptions& options, bool alone) {
    std::vector<SubjectOutcome> outcomes(subjects.size());
    Progress progress;
    progress.out = alone ? nullptr : options.progress;  // a lone subject is done before a counter would help
    progress.total = subjects.size();
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    auto work = [&] {
        for (std::size_t i = next++; i < subjects.size() && !stop; i = next++) {
            try {
                outcomes[i] = exportSubject(subjects[i], output, alone, identityOf(options));
            } catch (const std::exception& e) {
                outcomes[i].fatal = std::string("cannot export ") + subjects[i].path + ": " + e.what();
            }
            if (!outcomes[i].fatal.empty()) stop = true;
            advance(progress);
        }
    };
    unsigned jobs = options.jobs > 0 ? static_cast<unsigned>(options.jobs) : std::max(1u, std::thread::hardware_concurrency());
    jobs = std::min<unsigned>(jobs, std::max<std::size_t>(1, subjects.size()));
    std::vector<std::thread> workers;
    for (unsigned j = 1; j < jobs; ++j) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    return outcomes;
}

// ---- The catalogue ----------------------------------------------------------------------------------

std::string folderOfKey(const std::string& key) {
    const std::size_t slash = key.rfind('/');
    return slash == std::string::npos ? "" : key.substr(0, slash);
}

std::string fileOfKey(const std::string& key) { return key.substr(key.rfind('/') + 1); }

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string catalogueDocument(const std::vector<SubjectEntry>& entries, const SiteIdentity& site) {
    SiteDocument doc;
    doc.bar.siteName = siteName(site, true, "");
    doc.bar.home = "index.html";
    doc.bar.current = "home";
    doc.title = doc.heading = doc.bar.siteName;
    doc.lang = site.lang;
    if (!site.baseUrl.empty()) doc.canonical = site.baseUrl;
    doc.kind = "catalogue";
    doc.description = plural(entries.size(), "subject", "subjects") + ", each a site of its own, and a search of every page";
    std::string& html = doc.body;
    html = "<p>" + plural(entries.size(), "subject", "subjects") + ", each a site of its own.</p>\n";
    std::string folder;
    bool open = false;
    for (const SubjectEntry& entry : entries) {
        const std::string here = folderOfKey(entry.key);
        if (!open || here != folder) {
            if (open) html += "</tbody>\n</table>\n";
            folder = here;
            open = true;
            // Every table has the same columns, so that they line up from one folder to the next.
            html += "<table>\n<caption>Subjects in " + escapeHtml(folder.empty() ? "the archive's top folder" : folder + "/") +
                    "</caption>\n<colgroup><col class=\"file\"><col class=\"title\"><col class=\"pages\"></colgroup>\n"
                    "<thead><tr><th scope=\"col\">Subject</th><th scope=\"col\">Title</th>"
                    "<th scope=\"col\" class=\"pages\">Pages</th></tr></thead>\n<tbody>\n";
        }
        html += "<tr><td><a href=\"" + escapeHtml(urlPath(entry.folder)) + "index.html\">" + escapeHtml(fileOfKey(entry.key)) +
                "</a></td><td>" + escapeHtml(entry.title) + "</td><td class=\"pages\">" + std::to_string(entry.pages) +
                "</td></tr>\n";
    }
    if (open) html += "</tbody>\n</table>\n";
    return siteDocumentHtml(doc);
}

// The files at the top of a site: the shared stylesheet and scripts, the catalogue (an archive's),
// the search and its index.
OutputStatus writeSiteTop(FolderOutput& output, const std::vector<SubjectEntry>& entries,
                          const std::vector<SubjectTerms>& terms, bool alone, const SiteIdentity& site,
                          const std::string& subjectTitle) {
    OutputStatus status = writeSiteAssets(output);
    if (status.ok) status = writeSearchAssets(output);
    if (status.ok && !alone) status = writeFolderFile(output, "index.html", catalogueDocument(entries, site));
    if (status.ok) status = writeSearchIndex(output, entries, terms);
    if (status.ok) status = writeSiteEnds(output, site, !alone, subjectTitle);
    return status;
}

// The parts of the subjects in the site being written, for the search index.
std::vector<SubjectTerms> partsOf(const FolderOutput& output, const std::vector<SubjectEntry>& entries) {
    std::vector<SubjectTerms> terms;
    for (const SubjectEntry& entry : entries) terms.push_back({output.temporary.path + "/" + entry.folder + kSubjectPartFile});
    return terms;
}

SiteResult finish(FolderOutput& output, OutputStatus status, SiteResult result) {
    if (status.ok) status = commitFolderOutput(output);
    else abandonFolderOutput(output);
    if (!status.ok) result.error = status.error;
    return result;
}

// ---- Shares -----------------------------------------------------------------------------------------

struct ShareSubject {
    std::string share;
    SubjectEntry entry;
};

std::string readShares(const std::vector<std::string>& shares, std::vector<ShareSubject>& subjects) {
    std::set<int> seen;
    int count = 0;
    for (const std::string& share : shares) {
        std::ifstream marker(share + "/" + kShareFile);
        std::string header;
        int k = 0, n = 0;
        if (!(marker >> header >> k >> n) || header != kShareHeader || n < 1 || k < 1 || k > n)
            return share + " is not a share that sjt html --shard wrote";
        if (count != 0 && n != count) return share + " is share " + std::to_string(k) + " of " + std::to_string(n) +
                                              ", the others are of " + std::to_string(count);
        count = n;
        if (!seen.insert(k).second) return "share " + std::to_string(k) + " of " + std::to_string(n) + " is given twice";
        std::error_code error;
        const std::string top = share + "/" + kSubjectsFolder;
        if (!fs::exists(top, error)) continue;
        for (fs::recursive_directory_iterator walk(top, error); !error && walk != fs::recursive_directory_iterator();
             walk.increment(error)) {
            if (walk->path().filename() != kSubjectPartFile || !walk->is_regular_file()) continue;
            ShareSubject subject{share, {}};
            if (!readSubjectEntry(walk->path().string(), subject.entry))
                return "cannot read " + walk->path().string() + ": it is not a subject's part";
            subjects.push_back(std::move(subject));
        }
        if (error) return "cannot read " + top + ": " + error.message();
    }
    for (int k = 1; k <= count; ++k)
        if (!seen.count(k)) return "share " + std::to_string(k) + " of " + std::to_string(count) + " is missing";
    return "";
}

SiteResult joinShares(const SiteOptions& options) {
    SiteResult result;
    std::vector<ShareSubject> found;
    if (std::string problem = readShares(options.paths, found); !problem.empty()) return result.error = problem, result;
    std::vector<CollectedSubject> order;
    for (std::size_t i = 0; i < found.size(); ++i) order.push_back({std::to_string(i), found[i].entry.key});
    sortByFolder(order);
    std::vector<SubjectEntry> entries;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && order[i].key == order[i - 1].key) return result.error = order[i].key + " is in two shares", result;
        entries.push_back(found[std::stoul(order[i].path)].entry);
    }
    FolderOutput output;
    if (OutputStatus status = beginFolderOutput(options.folder, archiveFiles(), output); !status.ok) return result.error = status.error, result;
    OutputStatus status;
    for (std::size_t i = 0; i < order.size() && status.ok; ++i) {
        const ShareSubject& subject = found[std::stoul(order[i].path)];
        status = linkTree(subject.share + "/" + subject.entry.folder, output, subject.entry.folder);
    }
    // The shares' pages say what the site is: the join must say the same.
    for (const SubjectEntry& entry : entries)
        if (status.ok && !entry.stamp.ends_with("/" + identityStamp(identityOf(options))))
            status = {false, "the share holding " + entry.key + " was made with another --title, --base-url or --lang "
                             "than this join: give the join the shares' own"};
    if (status.ok) status = writeSiteTop(output, entries, partsOf(output, entries), false, identityOf(options), "");
    result.subjects = static_cast<int>(entries.size());
    return finish(output, status, result);
}

}  // namespace

bool sitesAnswerKeys() { return !kSiteViewer.empty(); }

SiteResult exportSite(const SiteOptions& options) {
    if (options.join) return joinShares(options);
    SiteResult result;
    // One subject file given alone is a site of its own; anything else is an archive's.
    std::error_code ignored;
    result.alone = options.paths.size() == 1 && options.shards == 0 && !fs::is_directory(options.paths.front(), ignored);
    std::vector<CollectedSubject> subjects;
    if (result.alone) {
        subjects.push_back({options.paths.front(), ""});
    } else {
        SubjectCollection collection = collectSubjects(options.paths);
        result.problems = collection.problems;
        if (collection.subjects.empty() && collection.problems.empty()) {
            std::string named;
            for (const std::string& path : options.paths) named += (named.empty() ? "" : ", ") + path;
            return result.error = "no subject file (NAME.SJT) in " + named, result;
        }
        for (std::size_t i = 0; i < collection.subjects.size(); ++i)
            if (options.shards == 0 || static_cast<int>(i % options.shards) == options.shard - 1)
                subjects.push_back(collection.subjects[i]);
    }

    // The folder first: whether it may be replaced is decided before anything is read.
    FolderOutput output;
    if (OutputStatus status = beginFolderOutput(options.folder, result.alone ? aloneFiles() : archiveFiles(), output); !status.ok)
        return result.error = status.error, result;
    std::vector<SubjectOutcome> outcomes = exportSubjects(subjects, output, options, result.alone);
    std::vector<SubjectEntry> entries;
    std::vector<SubjectTerms> terms;
    OutputStatus status;
    for (SubjectOutcome& outcome : outcomes) {
        if (!outcome.fatal.empty() && status.ok) status = {false, outcome.fatal};
        if (!outcome.warning.empty()) result.warnings.push_back(outcome.warning);
        if (!outcome.problem.empty()) result.problems.push_back(outcome.problem + (result.alone ? "" : "; left out"));
        if (!outcome.ok) continue;
        entries.push_back(std::move(outcome.entry));
        result.exported += outcome.fresh ? 1 : 0;
    }
    result.subjects = static_cast<int>(entries.size());
    // A lone subject that cannot be read is no site at all.
    if (result.alone && entries.empty()) {
        abandonFolderOutput(output);
        result.error = result.problems.empty() ? "nothing to export" : result.problems.front();
        result.problems.clear();
        return result;
    }
    if (result.alone) terms.push_back({"", &outcomes.front().search});
    else terms = partsOf(output, entries);
    if (status.ok && options.shards > 0)
        status = writeFolderFile(output, kShareFile, std::string(kShareHeader) + " " + std::to_string(options.shard) + " " +
                                                         std::to_string(options.shards) + "\n");
    else if (status.ok)
        status = writeSiteTop(output, entries, terms, result.alone, identityOf(options),
                              result.alone ? outcomes.front().titleWords : "");
    return finish(output, status, result);
}

}  // namespace quorin
