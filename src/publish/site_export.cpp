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
#include "files/shown_name.h"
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
constexpr const char* kUnread = "-";  // an input's fingerprint where it could not be read

// Every file a site of one subject is made of, and of many (or a share of them), as its folder
// output names them.
const OwnFiles& aloneFiles() {
    static const OwnFiles names = [] {
        OwnFiles all = subjectPageFiles();
        all.insert(all.end(), sharedSiteFiles().begin(), sharedSiteFiles().end());
        all.insert(all.end(), kSearchFiles.begin(), kSearchFiles.end());
        return all;
    }();
    return names;
}

const OwnFiles& archiveFiles() {
    static const OwnFiles names = [] {
        OwnFiles all = {kIndexFile, kShareFile};
        all.insert(all.end(), sharedSiteFiles().begin(), sharedSiteFiles().end());
        all.insert(all.end(), kSearchFiles.begin(), kSearchFiles.end());
        for (const std::string& page : subjectPageFiles()) all.push_back(std::string(kSubjectsFolder) + "**/" + page);
        all.push_back(std::string(kSubjectsFolder) + "**/" + kSubjectPartFile);
        return all;
    }();
    return names;
}

// What wrote a part: this very program, known by its own bytes, so that a changed sjt exports
// everything afresh rather than mixing pages of two versions. Where the program cannot be read, a
// stamp no earlier part can match.
const std::string& programStamp() {
    static const std::string stamp = [] {
        const std::string own = fileFingerprint("/proc/self/exe");
        if (!own.empty()) return "sjt-" + own;
        std::ostringstream text;
        text << "unknown-" << ::getpid() << "-" << std::chrono::steady_clock::now().time_since_epoch().count();
        return text.str();
    }();
    return stamp;
}

// An input's fingerprint as the export reads it (within the bounds of input_file.h), or kUnread.
std::string inputFingerprint(const InputFile& input) { return input.ok ? contentFingerprint(input.bytes) : kUnread; }

// One name of a key (a file's or a folder's, any bytes at all) as a folder of the site; see
// subjectFolder.
std::string siteFolderName(std::string_view name) {
    constexpr std::size_t kLongestName = 255;  // as most file systems allow
    constexpr std::size_t kKeptOfLong = 200;
    static const char kUpperHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || (c == '.' && i > 0);
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '~';
            out += kUpperHex[c >> 4];
            out += kUpperHex[c & 15];
        }
    }
    if (out.size() <= kLongestName) return out;
    // A '~' always comes before two hex digits in the short form, so "~~" marks the long one; the cut
    // never parts an escape from its digits.
    std::size_t cut = kKeptOfLong;
    while (out[cut - 1] == '~' || out[cut - 2] == '~') --cut;
    return out.substr(0, cut) + "~~" + contentFingerprint(name);
}

// The files of a subject's folder but its part, by name, each with its fingerprint ("" for one that
// is not a regular file): what its part records when it is written, and what an earlier site's or a
// share's folder must still hold for its pages to be taken as they are.
std::vector<std::pair<std::string, std::string>> folderFiles(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    std::error_code error;
    for (fs::directory_iterator walk(folder, error); !error && walk != fs::directory_iterator(); walk.increment(error)) {
        const std::string name = walk->path().filename().string();
        if (name == kSubjectPartFile) continue;
        std::error_code unknown;
        const bool regular = fs::is_regular_file(walk->symlink_status(unknown));
        files.emplace_back(name, regular ? fileFingerprint(walk->path().string()) : "");
    }
    if (error) files.emplace_back("", "");  // a folder that cannot be read matches no part
    std::sort(files.begin(), files.end());
    return files;
}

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
    std::string source;    // the fingerprint of the file as it was read (inputFingerprint)
    std::string problem;   // the subject is left out
    std::string warning;
    std::string fatal;     // the site cannot be written
};

// Where a subject's pages go in the site: its folder, the way back up to the shared files and the
// catalogue, and whether its opening holds the search (a lone subject's, which has no catalogue).
SubjectSiteLayout layoutOf(const CollectedSubject& subject, bool alone) {
    if (alone) return {"", "", "", true};
    const std::string folder = subjectFolder(subject.key);
    const std::string up = upToTop(folder);
    return {folder, up, up + "index.html", false};
}

SubjectOutcome exportSubject(const CollectedSubject& subject, FolderOutput& output, bool alone) {
    SubjectOutcome outcome;
    const SubjectSiteLayout layout = layoutOf(subject, alone);
    const std::string& folder = layout.folder;
    // The pages, the search, the part and the fingerprint all come from this one read of the file,
    // so a file replaced meanwhile gives the one version or the other everywhere.
    InputFile input = readSubjectInput(subject.path);
    outcome.source = inputFingerprint(input);
    if (!input.ok) return outcome.problem = input.error, outcome;
    outcome.warning = input.warning;

    // Unchanged since the earlier site, whose folder still holds just what its part says: its pages
    // as they were. Anything else there (a page lost or changed since) is made afresh.
    const std::string earlierFolder = output.target + "/" + folder;
    SubjectEntry earlier;
    if (!alone && readSubjectEntry(earlierFolder + kSubjectPartFile, earlier) && earlier.stamp == programStamp() &&
        earlier.source == outcome.source && earlier.key == subject.key && earlier.folder == folder &&
        folderFiles(earlierFolder) == earlier.files) {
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
    entry.stamp = programStamp();
    entry.source = outcome.source;
    OutputStatus status = writeSubjectPages(published, screens, output, layout);
    if (status.ok && !alone) {
        entry.files = folderFiles(output.temporary.path + "/" + folder);
        status = writeFolderFile(output, folder + kSubjectPartFile, subjectPartText(entry, search));
    }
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
                outcomes[i] = exportSubject(subjects[i], output, alone);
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

std::string catalogueDocument(const std::vector<SubjectEntry>& entries) {
    SiteDocument doc;
    doc.title = "Subjects";
    doc.heading = "Subjects";
    doc.kind = "catalogue";
    doc.description = plural(entries.size(), "subject", "subjects") + ", each a site of its own, and a search of every page";
    doc.scripts = {kSearchScriptFile};
    std::string& html = doc.body;
    html = "<p>" + plural(entries.size(), "subject", "subjects") + ", each a site of its own.</p>\n" + searchRegion();
    std::string folder;
    bool open = false;
    for (const SubjectEntry& entry : entries) {
        const std::string here = folderOfKey(entry.key);
        if (!open || here != folder) {
            if (open) html += "</tbody>\n</table>\n";
            folder = here;
            open = true;
            html += "<table>\n<caption>Subjects in " +
                    escapeHtml(folder.empty() ? "the archive's top folder" : shownName(folder + "/")) +
                    "</caption>\n<thead><tr><th scope=\"col\">Subject</th><th scope=\"col\">Title</th>"
                    "<th scope=\"col\" class=\"pages\">Pages</th></tr></thead>\n<tbody>\n";
        }
        html += "<tr><td><a href=\"" + escapeHtml(urlPath(entry.folder)) + "index.html\">" +
                escapeHtml(shownName(fileOfKey(entry.key))) + "</a></td><td>" + escapeHtml(entry.title) + "</td><td class=\"pages\">" + std::to_string(entry.pages) +
                "</td></tr>\n";
    }
    if (open) html += "</tbody>\n</table>\n";
    return siteDocumentHtml(doc);
}

// The files at the top of a site: the shared stylesheet and scripts, the catalogue (an archive's),
// the search and its index.
OutputStatus writeSiteTop(FolderOutput& output, const std::vector<SubjectEntry>& entries,
                          const std::vector<SubjectTerms>& terms, bool alone) {
    OutputStatus status = writeSiteAssets(output);
    if (status.ok) status = writeSearchAssets(output);
    if (status.ok && !alone) status = writeFolderFile(output, "index.html", catalogueDocument(entries));
    if (status.ok) status = writeSearchIndex(output, entries, terms);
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
    if (status.ok) status = writeSiteTop(output, entries, partsOf(output, entries), false);
    result.subjects = static_cast<int>(entries.size());
    return finish(output, status, result);
}

}  // namespace

std::string subjectFolder(const std::string& key) {
    std::string folder = kSubjectsFolder;
    for (std::size_t start = 0;;) {
        const std::size_t slash = key.find('/', start);
        const std::size_t length = slash == std::string::npos ? std::string::npos : slash - start;
        folder += siteFolderName(std::string_view(key).substr(start, length)) + "/";
        if (slash == std::string::npos) return folder;
        start = slash + 1;
    }
}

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
        result.warnings = collection.warnings;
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
        status = writeSiteTop(output, entries, terms, result.alone);
    return finish(output, status, result);
}

}  // namespace quorin
