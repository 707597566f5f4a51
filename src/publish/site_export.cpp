#include "publish/site_export.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "authoring/source_guess.h"
#include "files/fingerprint.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "files/shown_name.h"
#include "publish/html_screen.h"
#include "publish/html_site.h"
#include "publish/search_index.h"
#include "publish/site_cache.h"
#include "publish/site_catalogue.h"
#include "publish/site_files.h"
#include "publish/subject_collection.h"
#include "publish/subject_summary.h"
#include "publish/term_index.h"
#include "publish/web_text.h"

namespace quorin {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSubjectsFolder = "subjects/";
constexpr const char* kShareHeader = "quorin-share 3";
constexpr const char* kUnread = "-";  // an input's fingerprint where it could not be read

#ifndef QUORIN_VERSION
#define QUORIN_VERSION "unknown"
#endif

// Every file a site of one subject is made of, and of many (or a share of them), as its folder
// output names them. An earlier sjt kept each subject's part in its folder of the site: its sites
// are still ours.
const OwnFiles& aloneFiles() {
    static const OwnFiles names = [] {
        OwnFiles all = subjectPageFiles();
        all.insert(all.end(), sharedSiteFiles().begin(), sharedSiteFiles().end());
        all.insert(all.end(), siteEndFiles().begin(), siteEndFiles().end());
        all.insert(all.end(), kSearchFiles.begin(), kSearchFiles.end());
        return all;
    }();
    return names;
}

const OwnFiles& archiveFiles() {
    static const OwnFiles names = [] {
        OwnFiles all = {kShareFile};
        all.insert(all.end(), cataloguePageFiles().begin(), cataloguePageFiles().end());
        all.insert(all.end(), sharedSiteFiles().begin(), sharedSiteFiles().end());
        all.insert(all.end(), siteEndFiles().begin(), siteEndFiles().end());
        all.insert(all.end(), kSearchFiles.begin(), kSearchFiles.end());
        for (const std::string& page : subjectPageFiles()) all.push_back(std::string(kSubjectsFolder) + "**/" + page);
        all.push_back(std::string(kSubjectsFolder) + "**/" + kSubjectPartFile);
        return all;
    }();
    return names;
}

// What wrote a part or a share: this very program, known by its own bytes, so that a changed sjt
// exports everything afresh rather than mixing pages of two versions. Where the program cannot be
// read, a stamp no earlier part can match.
std::string readProgramStamp() {
    const std::string own = fileFingerprint("/proc/self/exe");
    if (!own.empty()) return "sjt-" + own;
    std::ostringstream text;
    text << "unknown-" << ::getpid() << "-" << std::chrono::steady_clock::now().time_since_epoch().count();
    return text.str();
}

const std::string& programStamp() {
    static const std::string stamp = readProgramStamp();
    return stamp;
}

// An input's fingerprint as the export reads it (within the bounds of input_file.h), or kUnread.
std::string inputFingerprint(const InputFile& input) { return input.status.ok ? contentFingerprint(input.bytes) : kUnread; }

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
    // A folder's catalogue pages stand beside the folders of what it holds: no name may be one of theirs.
    std::string lowered = out;
    for (char& c : lowered) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (isOwnFile(folderPageNames(), lowered)) {
        const auto first = static_cast<unsigned char>(out[0]);
        out = std::string{'~', kUpperHex[first >> 4], kUpperHex[first & 15]} + out.substr(1);
    }
    if (out.size() <= kLongestName) return out;
    // A '~' always comes before two hex digits in the short form, so "~~" marks the long one; the cut
    // never parts an escape from its digits.
    std::size_t cut = kKeptOfLong;
    while (out[cut - 1] == '~' || out[cut - 2] == '~') --cut;
    return out.substr(0, cut) + "~~" + contentFingerprint(name);
}

std::string withoutSlash(const std::string& folder) { return folder.substr(0, folder.size() - 1); }

// The files of the folder `name` in the open folder `folderFd`, by name (a folder of the site that
// sjt wrote holds nothing else), each with its identity; false when it cannot be read or holds
// anything but regular files.
bool folderIdentities(int folderFd, const std::string& name, std::vector<std::pair<std::string, FileIdentity>>& files) {
    files.clear();
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    int error = 0;  // the first failure's, kept for the caller's message
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' && (entry->d_name[1] == 0 || (entry->d_name[1] == '.' && entry->d_name[2] == 0))) continue;
        FileIdentity identity;
        errno = 0;
        if (!fileIdentityAt(::dirfd(dir), entry->d_name, identity) && error == 0) error = errno != 0 ? errno : EINVAL;
        files.emplace_back(entry->d_name, identity);
    }
    ::closedir(dir);
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    errno = error;
    return error == 0;
}

// The files of a share's folder of a subject but its part, by name, each with its fingerprint ("" for
// one that is not a regular file): what its part records, and what the folder must still hold for
// the share to be joined.
std::vector<std::pair<std::string, std::string>> folderFingerprints(const std::string& folder) {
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

// The files below `from` (a share's folder of a subject) as `folder` in the output: hard links where
// the file system allows, else copies; each with its identity there. The share stays as it was.
Status linkTree(const std::string& from, FolderOutput& output, const std::string& folder,
                      std::vector<std::pair<std::string, std::string>>& linked) {
    std::error_code error;
    fs::directory_iterator walk(from, error);
    if (error) return {false, "cannot read " + from + ": " + error.message()};
    for (; walk != fs::directory_iterator(); walk.increment(error)) {
        if (error) return {false, "cannot read " + from + ": " + error.message()};
        const std::string name = walk->path().filename().string();
        if (name == kSubjectPartFile || !walk->is_regular_file(error) || walk->is_symlink(error)) continue;
        FileIdentity identity;
        if (Status done = linkFolderFile(output, folder + name, walk->path().string(), &identity); !done.ok) return done;
        linked.emplace_back(name, identityText(identity));
    }
    std::sort(linked.begin(), linked.end());
    return {};
}

// ---- One run ----------------------------------------------------------------------------------------

enum class SiteKind { Alone, Archive, Share };

// The site's files that are no subject's, as this run leaves them: those it wrote, and those of the
// earlier site it found intact and holding what they would be written with.
struct TopFiles {
    std::map<std::string, SiteFileRecord> intact;  // the earlier site's, as the cache recorded them and found so
    std::map<std::string, SiteFileRecord> files;
    std::mutex lock;
};

struct SubjectOutcome {
    bool ok = false;
    bool fresh = false;
    SubjectEntry entry;    // terms and rows left out once merged
    std::string partName;  // in the cache
    std::string source;    // the fingerprint of the file as it was read (inputFingerprint)
    std::string problem;   // the subject is left out
    std::string warning;
    std::string fatal;     // the site cannot be written
    std::string titleWords;  // the subject's title as its pages give it
    std::vector<std::string> pages;  // its pages from the site's top, for the sitemap of a site with an address
};

struct Run {
    const SiteOptions* options = nullptr;
    SiteKind kind = SiteKind::Archive;
    FolderOutput output;
    SiteCache cache;
    int earlierFd = -1;  // the earlier site's folder, when this run changes it where it stands
    std::string stamp;
    TermIndex index;
    TopFiles top;
    std::vector<CollectedSubject> subjects;
    std::vector<bool> ours;
    std::vector<SubjectOutcome> outcomes;
    ~Run() {
        if (earlierFd >= 0) ::close(earlierFd);
        closeSiteCache(cache);
    }
};

Status writeTopFile(Run& run, const std::string& name, std::string_view bytes) {
    SiteFileRecord record{contentFingerprint(bytes), {}};
    {
        const std::lock_guard<std::mutex> hold(run.top.lock);
        const auto earlier = run.top.intact.find(name);
        if (earlier != run.top.intact.end() && earlier->second.fingerprint == record.fingerprint) {
            run.top.files[name] = earlier->second;
            return {};
        }
    }
    if (Status written = writeFolderFile(run.output, name, bytes, &record.identity); !written.ok) return written;
    const std::lock_guard<std::mutex> hold(run.top.lock);
    run.top.files[name] = record;
    return {};
}

// An outcome as the catalogue, the sitemap and the search's root need it, once its part is written
// and its terms merged: its pages noted from its folder's files where the site has an address to list
// them under, and what its entry holds besides let go (a hundred thousand of them are kept till the end).
void keepForCatalogue(const Run& run, SubjectOutcome& outcome) {
    SubjectEntry& entry = outcome.entry;
    if (!run.options->baseUrl.empty())
        for (const auto& [name, identity] : entry.files)
            if (sitemapPage(entry.folder + name)) outcome.pages.push_back(entry.folder + name);
    std::string().swap(entry.terms);
    std::string().swap(entry.stamp);
    std::vector<std::pair<std::string, std::string>>().swap(entry.files);
    std::vector<std::pair<std::string, std::string>>().swap(entry.rowFiles);
}

// Where a subject's pages go in the site: its folder, the way back up to the shared files and the
// catalogue, and whether its opening holds the search (a lone subject's, which has no catalogue).
SubjectSiteLayout layoutOf(const CollectedSubject& subject, bool alone, const SiteIdentity& site) {
    if (alone) return {"", "", "", site, "", ""};
    const std::string folder = subjectFolder(subject.key);
    const std::string up = upToTop(folder);
    SubjectSiteLayout layout{folder, up, up + kIndexFile, site, "", ""};
    // Its folder's page lists it beside its neighbours: the way up from it (the site's name leads to the top).
    if (const std::string above = folderOfKey(subject.key); !above.empty()) {
        layout.folderPage = linkFrom(folder, folderPagePath(above));
        layout.folderName = shownName(above + "/");
    }
    return layout;
}

// Whether the earlier site still holds the subject's files just as its cached part says, so that they
// may stay as they are: its folder holding those files and nothing else, and its rows.
bool stillInSite(const Run& run, const SubjectEntry& entry) {
    std::vector<std::pair<std::string, FileIdentity>> found;
    if (!folderIdentities(run.earlierFd, withoutSlash(entry.folder), found) || found.size() != entry.files.size()) return false;
    for (std::size_t i = 0; i < found.size(); ++i) {
        FileIdentity recorded;
        if (found[i].first != entry.files[i].first || !parseIdentity(entry.files[i].second, recorded) ||
            !(recorded == found[i].second))
            return false;
    }
    if (entry.rowFiles.size() != static_cast<std::size_t>(entry.blocks)) return false;
    for (std::size_t b = 0; b < entry.rowFiles.size(); ++b) {
        FileIdentity recorded, now;
        if (entry.rowFiles[b].first != rowsFile(entry.number, b) || !parseIdentity(entry.rowFiles[b].second, recorded) ||
            !fileIdentityAt(run.earlierFd, entry.rowFiles[b].first.c_str(), now) || !(recorded == now))
            return false;
    }
    return true;
}

// An unchanged subject of the earlier site, kept as it stands: its rows named for its place now
// (linked from the earlier names, should subjects before it have come or gone), its terms merged.
bool keepSubject(Run& run, std::size_t number, SubjectOutcome& outcome) {
    SubjectEntry& entry = outcome.entry;
    if (entry.number != number) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (int b = 0; b < entry.blocks; ++b) {
            FileIdentity identity;
            const std::string name = rowsFile(number, static_cast<std::size_t>(b));
            if (!linkFolderFile(run.output, name, run.output.target + "/" + entry.rowFiles[static_cast<std::size_t>(b)].first,
                                &identity)
                     .ok)
                return false;
            rows.emplace_back(name, identityText(identity));
        }
        entry.rowFiles = std::move(rows);
        entry.number = number;
        (void)writeCachedPart(run.cache, outcome.partName, entry);
    }
    // A part's terms are whole (its end says so), so they are taken once, here.
    (void)addSubjectTerms(run.index, number, entry.terms);
    return true;
}

SubjectOutcome exportSubject(Run& run, std::size_t number) {
    const CollectedSubject& subject = run.subjects[number];
    const bool alone = run.kind == SiteKind::Alone;
    const SiteIdentity site = identityOf(*run.options);
    SubjectOutcome outcome;
    const SubjectSiteLayout layout = layoutOf(subject, alone, site);
    const std::string& folder = layout.folder;
    // The pages, the search, the part and the fingerprint all come from this one read of the file,
    // so a file replaced meanwhile gives the one version or the other everywhere.
    InputFile input = readSubjectInput(subject.path, run.options->regularOnly ? Opening::RegularOnly : Opening::AnyFile);
    outcome.source = inputFingerprint(input);
    if (!input.status.ok) return outcome.problem = input.status.error, outcome;
    outcome.warning = input.warning;

    // Unchanged since the earlier site, which still holds its files as they were written: they stay.
    if (run.kind == SiteKind::Archive) {
        outcome.partName = cachedPartName(run.stamp, outcome.source, subject.key);
        const auto cached = run.cache.subjects.find(subject.key);
        if (run.earlierFd >= 0 && cached != run.cache.subjects.end() && cached->second == outcome.partName &&
            readCachedPart(run.cache, outcome.partName, outcome.entry) && outcome.entry.key == subject.key &&
            outcome.entry.folder == folder && stillInSite(run, outcome.entry) && keepSubject(run, number, outcome)) {
            keepForCatalogue(run, outcome);
            outcome.ok = true;
            return outcome;
        }
        outcome.entry = SubjectEntry{};
    }

    if (looksLikeSubjectSource(input.bytes))
        return outcome.problem = subject.path + " is a subject source, not a subject file (sjt build makes one)", outcome;
    const int records = recordCount(input.bytes.size());
    PublishedSubject published;
    if (const Status opened = openPublishedInput(subject.path, std::move(input), {}, published); !opened.ok)
        return outcome.problem = opened.error, outcome;
    const std::vector<PageScreen> screens = subjectScreens(published);
    std::vector<ScreenReading> readings = readScreens(screens);
    SubjectSearch search = subjectSearch(published, screens, readings, folder);
    SubjectEntry& entry = outcome.entry;
    entry.key = subject.key;
    entry.folder = folder;
    entry.name = headerName(published);
    entry.title = headerTitle(published);
    entry.pages = directoryPages(published);
    entry.records = records;
    entry.blocks = static_cast<int>(search.blocks.size());
    entry.stamp = run.stamp;
    entry.source = outcome.source;
    entry.number = number;
    entry.terms = packedTerms(search);
    outcome.titleWords = subjectTitleWords(published.title, published.subjectName);
    Status status = writeSubjectPages(published, screens, std::move(readings), run.output, layout);
    if (status.ok && run.kind == SiteKind::Share) {
        // A share keeps the subject's part beside its pages, rows and all, for the join.
        entry.files = folderFingerprints(run.output.temporary.path + "/" + folder);
        entry.rows = std::move(search.blocks);
        const std::string part = subjectPartText(entry);
        outcome.partName = contentFingerprint(part);  // what the share's manifest says of it
        status = writeFolderFile(run.output, folder + kSubjectPartFile, part);
        entry.rows.clear();
    } else if (status.ok) {
        for (std::size_t b = 0; status.ok && b < search.blocks.size(); ++b) {
            FileIdentity identity;
            status = writeFolderFile(run.output, rowsFile(number, b), search.blocks[b], &identity);
            entry.rowFiles.emplace_back(rowsFile(number, b), identityText(identity));
        }
    }
    if (status.ok && run.kind == SiteKind::Archive) {
        std::vector<std::pair<std::string, FileIdentity>> files;
        if (!folderIdentities(run.output.temporary.fd, withoutSlash(folder), files))
            status = systemFailed("cannot read " + run.output.temporary.path + "/" + folder, errno);
        for (const auto& [name, identity] : files) entry.files.emplace_back(name, identityText(identity));
        if (run.output.update) replaceWholeFolder(run.output, withoutSlash(folder));
        (void)writeCachedPart(run.cache, outcome.partName, entry);
    }
    if (!status.ok) return outcome.fatal = status.error, outcome;
    if (run.kind != SiteKind::Share) addSubjectTerms(run.index, number, entry.terms);
    // What the catalogue needs is kept; the rest is in the cache.
    keepForCatalogue(run, outcome);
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

unsigned jobsOf(const SiteOptions& options, std::size_t work) {
    const unsigned jobs = options.jobs > 0 ? static_cast<unsigned>(options.jobs) : std::max(1u, std::thread::hardware_concurrency());
    return std::min<unsigned>(jobs, static_cast<unsigned>(std::max<std::size_t>(1, work)));
}

// Exports the subjects marked in `ours` by the run's workers, each merging the terms that are ready as
// it goes, and all of them merging the rest once every subject is done; of the others (a share's run,
// which records every input) only the fingerprint is taken.
void exportSubjects(Run& run) {
    const std::size_t count = run.subjects.size();
    run.outcomes.assign(count, {});
    beginTermIndex(run.index, count, jobsOf(*run.options, count), run.output.temporary.fd);
    // Many workers write faster than the system's one flusher sends to disk: each sends its own.
    run.output.flushAsWritten = jobsOf(*run.options, count) > 1;
    Progress progress;
    progress.out = run.kind == SiteKind::Alone ? nullptr : run.options->progress;  // a lone subject is done before a counter would help
    progress.total = static_cast<std::size_t>(std::count(run.ours.begin(), run.ours.end(), true));
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    auto work = [&] {
        for (std::size_t i = next++; i < count && !stop; i = next++) {
            SubjectOutcome& outcome = run.outcomes[i];
            if (!run.ours[i]) {
                outcome.source = inputFingerprint(readSubjectInput(run.subjects[i].path));
                addSubjectTerms(run.index, i, "");
                continue;
            }
            try {
                outcome = exportSubject(run, i);
            } catch (const std::exception& e) {
                outcome.fatal = std::string("cannot export ") + run.subjects[i].path + ": " + e.what();
            }
            if (!outcome.ok || run.kind == SiteKind::Share) addSubjectTerms(run.index, i, "");
            if (!outcome.fatal.empty()) stop = true;
            advance(progress);
            (void)mergeTerms(run.index);
        }
        // The rest of the merge, once every subject is in: a shard another worker holds is left to it.
        while (!stop && !mergeTerms(run.index)) std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    const unsigned jobs = jobsOf(*run.options, count);
    std::vector<std::thread> workers;
    for (unsigned j = 1; j < jobs; ++j) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
}

// ---- The site's own files ---------------------------------------------------------------------------

std::vector<const SubjectEntry*> siteEntries(const Run& run) {
    std::vector<const SubjectEntry*> entries;
    for (const SubjectOutcome& outcome : run.outcomes)
        if (outcome.ok) entries.push_back(&outcome.entry);
    return entries;
}

// The earlier site's files that are no subject's, as the cache recorded them, found just so.
void findIntactTopFiles(Run& run) {
    for (const auto& [name, record] : run.cache.files) {
        FileIdentity now;
        if (fileIdentityAt(run.earlierFd, name.c_str(), now) && now == record.identity) run.top.intact[name] = record;
    }
}

bool startsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

// The files at the top of a site: the shared stylesheet and scripts, the search and its index, and
// the catalogue (an archive's). Each written only when the earlier site does not hold just those bytes.
Status writeSiteTop(Run& run) {
    const std::vector<const SubjectEntry*> entries = siteEntries(run);
    for (const auto& [name, bytes] : siteAssets())
        if (Status status = writeTopFile(run, name, bytes); !status.ok) return status;
    if (Status status = writeTopFile(run, kSearchScriptFile, kSearchScript); !status.ok) return status;
    std::int64_t blocks = 0;
    for (const SubjectEntry* entry : entries) blocks += entry->blocks;
    // The index's files are named by what they hold: one the earlier site holds intact is the same.
    std::unordered_set<std::string> kept;
    for (const auto& [name, record] : run.top.intact)
        if (startsWith(name, "search-terms-") || startsWith(name, "search-keys-")) kept.insert(name);
    IndexFiles files;
    if (Status status = writeTermIndex(run.index, run.output, kept, jobsOf(*run.options, run.subjects.size()),
                                             run.subjects.size(), blocks, files);
        !status.ok)
        return status;
    for (const std::string& name : files.names)
        if (kept.count(name)) run.top.files[name] = run.top.intact[name];
    for (const auto& [name, identity] : files.written) run.top.files[name] = {"-", identity};
    if (Status status = writeTopFile(run, "search-root.js", files.root); !status.ok) return status;
    const SiteIdentity site = identityOf(*run.options);
    const bool archive = run.kind == SiteKind::Archive;
    std::vector<std::string> pages;
    if (archive)
        for (const CataloguePage& page : cataloguePages(entries, site)) {
            if (Status status = writeTopFile(run, page.file, page.html); !status.ok) return status;
            pages.push_back(page.file);
        }
    if (!site.baseUrl.empty() && archive) {
        for (const SubjectOutcome& outcome : run.outcomes) pages.insert(pages.end(), outcome.pages.begin(), outcome.pages.end());
    } else if (!site.baseUrl.empty() && (run.output.inPlace || run.output.update)) {
        const std::lock_guard<std::mutex> hold(run.output.lock);
        for (const std::string& name : run.output.written)
            if (sitemapPage(name)) pages.push_back(name);
    } else if (!site.baseUrl.empty()) {
        // A lone subject's pages are the files at the top of the folder being written.
        std::vector<std::pair<std::string, FileIdentity>> top;
        if (!folderIdentities(run.output.temporary.fd, ".", top)) return systemFailed("cannot read " + run.output.temporary.path, errno);
        for (const auto& [name, identity] : top)
            if (sitemapPage(name)) pages.push_back(name);
    }
    const std::string title = archive || run.outcomes.empty() ? "" : run.outcomes.front().titleWords;
    for (const auto& [name, bytes] : siteEnds(site, archive, title, std::move(pages)))
        if (Status status = writeTopFile(run, name, bytes); !status.ok) return status;
    return {};
}

// What the earlier site holds that the new one does not: the folders of subjects gone from it, and
// at its top the files of the output's own that no one wrote or kept (rows of subjects now numbered
// otherwise, an index's parts that changed).
void removeStale(Run& run) {
    std::unordered_set<std::string> keep;
    for (const auto& [name, record] : run.top.files) keep.insert(name);
    std::unordered_set<std::string> keys;
    for (std::size_t i = 0; i < run.outcomes.size(); ++i) {
        const SubjectOutcome& outcome = run.outcomes[i];
        if (!outcome.ok) continue;
        keys.insert(outcome.entry.key);
        for (int b = 0; b < outcome.entry.blocks; ++b) keep.insert(rowsFile(i, static_cast<std::size_t>(b)));
    }
    for (const auto& [key, part] : run.cache.subjects)
        if (!keys.count(key)) removeFromTarget(run.output, withoutSlash(subjectFolder(key)));
    for (const auto& [name, record] : run.cache.files)
        if (!keep.count(name) && name.find('/') != std::string::npos) removeFromTarget(run.output, name);
    const int fd = ::dup(run.earlierFd);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0) ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
        if (!keep.count(name) && isOwnFile(archiveFiles(), name)) removeFromTarget(run.output, name);
    }
    ::closedir(dir);
}

SiteResult finish(Run& run, Status status, SiteResult result) {
    if (status.ok) status = commitFolderOutput(run.output);
    else abandonFolderOutput(run.output);
    if (!status.ok) result.error = status.error;
    return result;
}

// What a run over subjects gives: the site's lists of what was left out, warned of and exported.
void tally(Run& run, SiteResult& result, Status& status) {
    for (SubjectOutcome& outcome : run.outcomes) {
        if (!outcome.fatal.empty() && status.ok) status = {false, outcome.fatal};
        if (!outcome.warning.empty()) result.warnings.push_back(outcome.warning);
        if (!outcome.problem.empty()) result.problems.push_back(outcome.problem + (result.alone ? "" : "; left out"));
        if (!outcome.ok) continue;
        ++result.subjects;
        result.exported += outcome.fresh ? 1 : 0;
    }
}

Status writeCacheRecord(Run& run) {
    std::vector<std::pair<std::string, std::string>> subjects;
    for (const SubjectOutcome& outcome : run.outcomes)
        if (outcome.ok) subjects.emplace_back(outcome.entry.key, outcome.partName);
    return writeSiteRecord(run.cache, run.top.files, subjects);
}

// ---- Shares -----------------------------------------------------------------------------------------

// A share's marker (kShareFile), line by line:
//   quorin-share 3
//   share K N
//   sjt VERSION STAMP        the program that wrote it (programStamp)
//   input FINGERPRINT KEY    every input of the archive, not only the share's, in catalogue order
//   part FINGERPRINT KEY     each subject of the share: the fingerprint of its part, which lists the
//                            files of its folder with theirs, and holds its terms and rows (site_cache.h)
// a KEY as a part's fields are written (escapedField), a FINGERPRINT as contentFingerprint gives it,
// or "-" for an input that could not be read.
struct ShareLine {
    std::string fingerprint;
    std::string key;
};

struct Share {
    std::string folder;
    int k = 0, n = 0;
    std::string program;
    std::vector<ShareLine> inputs;
    std::vector<ShareLine> parts;
};

std::string programLine() { return std::string("sjt ") + QUORIN_VERSION + " " + programStamp(); }

std::string shareText(int k, int n, const std::vector<ShareLine>& inputs, const std::vector<ShareLine>& parts) {
    std::string text = std::string(kShareHeader) + "\nshare " + std::to_string(k) + " " + std::to_string(n) + "\n" +
                       programLine() + "\n";
    for (const ShareLine& input : inputs) text += "input " + input.fingerprint + " " + escapedField(input.key) + "\n";
    for (const ShareLine& part : parts) text += "part " + part.fingerprint + " " + escapedField(part.key) + "\n";
    return text;
}

// False when the folder holds no share this sjt reads; `earlier` then says whether it is an earlier
// sjt's, whose marker said only which share it was.
bool readShare(const std::string& folder, Share& share, bool& earlier) {
    share = Share{};
    share.folder = folder;
    std::ifstream in(folder + "/" + kShareFile, std::ios::binary);
    std::string line;
    earlier = false;
    if (!std::getline(in, line) || line != kShareHeader) return earlier = line.rfind("quorin-share ", 0) == 0, false;
    if (!std::getline(in, line) || std::sscanf(line.c_str(), "share %d %d", &share.k, &share.n) != 2 || share.n < 1 ||
        share.k < 1 || share.k > share.n || line != "share " + std::to_string(share.k) + " " + std::to_string(share.n))
        return false;
    if (!std::getline(in, line) || line.rfind("sjt ", 0) != 0) return false;
    share.program = line;
    while (std::getline(in, line)) {
        const std::size_t space = line.find(' ');
        const std::size_t next = space == std::string::npos ? space : line.find(' ', space + 1);
        if (next == std::string::npos) return false;
        const std::string field = line.substr(0, space);
        ShareLine entry{line.substr(space + 1, next - space - 1), unescapedField(std::string_view(line).substr(next + 1))};
        if (field == "input") share.inputs.push_back(std::move(entry));
        else if (field == "part") share.parts.push_back(std::move(entry));
        else return false;
    }
    return in.eof();
}

// Why the inputs of `share` are not those of `first` ("" when they are): the first key that tells them apart.
std::string otherInputs(const Share& share, const Share& first) {
    std::map<std::string, std::string> known;
    for (const ShareLine& input : first.inputs) known[input.key] = input.fingerprint;
    const std::string lead = share.folder + " and " + first.folder + " are shares of different inputs: ";
    for (const ShareLine& input : share.inputs) {
        const auto it = known.find(input.key);
        if (it == known.end()) return lead + input.key + " is an input of " + share.folder + " only";
        if (it->second != input.fingerprint) return lead + input.key + " is not the same file in the two";
        known.erase(it);
    }
    if (!known.empty()) return lead + known.begin()->first + " is an input of " + first.folder + " only";
    return "";
}

struct ShareSubject {
    std::string share;
    SubjectEntry entry;       // its terms and rows not read
    std::size_t number = 0;   // its place among the inputs
};

// Whether the share's files are still those it was written with, its parts the subjects its inputs
// give it: "" when they are, else what differs. Its subjects are added to `subjects` by key.
std::string checkShare(const Share& share, const std::map<std::string, std::size_t>& inputIndex,
                       std::map<std::string, ShareSubject>& subjects) {
    const std::string lead = share.folder + " no longer matches its own manifest: ";
    std::set<std::string> listed = {kFolderOutputMark, kShareFile};
    for (const ShareLine& part : share.parts) {
        const auto index = inputIndex.find(part.key);
        if (index == inputIndex.end() || static_cast<int>(index->second % static_cast<std::size_t>(share.n)) != share.k - 1)
            return share.folder + " holds " + part.key + ", which is no subject of share " + std::to_string(share.k) + " of " +
                   std::to_string(share.n);
        const std::string folder = subjectFolder(part.key);
        const std::string partPath = share.folder + "/" + folder + kSubjectPartFile;
        const std::string fingerprint = fileFingerprint(partPath);
        if (fingerprint.empty()) return lead + folder + kSubjectPartFile + " is missing";
        ShareSubject subject{share.folder, {}};
        if (fingerprint != part.fingerprint || !readSubjectPart(partPath, subject.entry, false) || subject.entry.key != part.key ||
            subject.entry.folder != folder)
            return lead + folder + kSubjectPartFile + " has changed since the share was written";
        const std::vector<std::pair<std::string, std::string>> files = folderFingerprints(share.folder + "/" + folder);
        std::map<std::string, std::string> recorded(subject.entry.files.begin(), subject.entry.files.end());
        for (const auto& [name, print] : files) {
            const auto it = recorded.find(name);
            if (it == recorded.end()) return lead + folder + name + " is not in it";
            if (it->second != print) return lead + folder + name + " has changed since the share was written";
            recorded.erase(it);
        }
        if (!recorded.empty()) return lead + folder + recorded.begin()->first + " is missing";
        listed.insert(folder + kSubjectPartFile);
        for (const auto& file : files) listed.insert(folder + file.first);
        subjects[part.key] = std::move(subject);
    }
    // Nothing else but folders on the way.
    std::error_code error;
    for (fs::recursive_directory_iterator walk(share.folder, error); !error && walk != fs::recursive_directory_iterator();
         walk.increment(error)) {
        std::error_code unknown;
        if (fs::is_directory(walk->symlink_status(unknown))) continue;
        const std::string name = walk->path().lexically_relative(share.folder).generic_string();
        if (!listed.count(name)) return lead + name + " is not in it";
    }
    if (error) return "cannot read " + share.folder + ": " + error.message();
    return "";
}

// The shares' subjects in catalogue order, once each state of the shares is checked: all of one
// archive (the same inputs, each the same file), from one sjt, of one count, each once, and each
// still as it was written. "" when they may be joined.
std::string readShares(const std::vector<std::string>& folders, std::vector<ShareSubject>& subjects, std::size_t& inputs) {
    std::vector<Share> shares(folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i) {
        bool earlier = false;
        if (!readShare(folders[i], shares[i], earlier))
            return folders[i] + (earlier ? " is a share an earlier sjt wrote, which says too little to be checked: write it again"
                                         : " is not a share that sjt html --shard wrote");
        const Share& share = shares[i];
        const Share& first = shares.front();
        if (share.n != first.n)
            return share.folder + " is share " + std::to_string(share.k) + " of " + std::to_string(share.n) +
                   ", the others are of " + std::to_string(first.n);
        if (share.program != first.program)
            return share.folder + " was written by " + share.program + ", " + first.folder + " by " + first.program +
                   ": the shares of one site come from one sjt";
        if (std::string problem = i == 0 ? "" : otherInputs(share, first); !problem.empty()) return problem;
    }
    const int count = shares.empty() ? 0 : shares.front().n;
    std::set<int> seen;
    for (const Share& share : shares)
        if (!seen.insert(share.k).second)
            return "share " + std::to_string(share.k) + " of " + std::to_string(count) + " is given twice";
    for (int k = 1; k <= count; ++k)
        if (!seen.count(k)) return "share " + std::to_string(k) + " of " + std::to_string(count) + " is missing";
    if (shares.empty()) return "no share to join";

    std::map<std::string, std::size_t> inputIndex;
    for (std::size_t i = 0; i < shares.front().inputs.size(); ++i) inputIndex[shares.front().inputs[i].key] = i;
    std::map<std::string, ShareSubject> byKey;
    for (const Share& share : shares)
        if (std::string problem = checkShare(share, inputIndex, byKey); !problem.empty()) return problem;
    for (std::size_t i = 0; i < shares.front().inputs.size(); ++i) {
        const ShareLine& input = shares.front().inputs[i];
        const auto it = byKey.find(input.key);
        if (it == byKey.end()) continue;  // not a subject: each share's run said so
        if (it->second.entry.source != input.fingerprint)
            return it->second.share + " no longer matches its own manifest: " + input.key + "'s pages are not of its input";
        it->second.number = i;
        subjects.push_back(std::move(it->second));
    }
    inputs = shares.front().inputs.size();
    return "";
}

// The shares' subjects taken into the site as they stand: each folder's files linked, the rows and
// terms from its part; and the cache of the site given their parts, so that a later run over the
// archive keeps them too.
SiteResult joinShares(const SiteOptions& options) {
    SiteResult result;
    std::vector<ShareSubject> found;
    std::size_t inputs = 0;
    if (std::string problem = readShares(options.paths, found, inputs); !problem.empty()) return result.error = problem, result;
    Run run;
    run.options = &options;
    run.kind = SiteKind::Archive;
    run.stamp = partStamp(identityOf(options));
    if (Status status = beginFolderOutput(options.folder, archiveFiles(), run.output); !status.ok)
        return result.error = status.error, result;
    openSiteCache(run.output.target, options.cacheFolder, run.stamp, run.cache);
    run.output.flush = options.flush;
    run.subjects.assign(inputs, {});
    run.outcomes.assign(inputs, {});
    beginTermIndex(run.index, inputs, jobsOf(options, found.size()), run.output.temporary.fd);
    std::vector<bool> taken(inputs, false);
    for (const ShareSubject& subject : found) taken[subject.number] = true;
    for (std::size_t i = 0; i < inputs; ++i)
        if (!taken[i]) addSubjectTerms(run.index, i, "");
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    auto work = [&] {
        for (std::size_t i = next++; i < found.size() && !stop; i = next++) {
            const ShareSubject& subject = found[i];
            SubjectOutcome& outcome = run.outcomes[subject.number];
            SubjectEntry& entry = outcome.entry;
            Status status;
            const std::string partPath = subject.share + "/" + subject.entry.folder + kSubjectPartFile;
            errno = 0;
            if (!readSubjectPart(partPath, entry))
                status = errno != 0 ? systemFailed("cannot read " + partPath, errno)
                                    : failed("cannot read " + partPath + ": it is no subject part sjt wrote");
            // The shares' pages say what the site is: the join must say the same.
            else if (!entry.stamp.ends_with("/" + identityStamp(identityOf(options))))
                status = {false, "the share holding " + entry.key + " was made with another --title, --base-url or --lang "
                                 "than this join: give the join the shares' own"};
            entry.files.clear();
            if (status.ok) status = linkTree(subject.share + "/" + entry.folder, run.output, entry.folder, entry.files);
            entry.number = subject.number;
            for (std::size_t b = 0; status.ok && b < entry.rows.size(); ++b) {
                FileIdentity identity;
                status = writeFolderFile(run.output, rowsFile(subject.number, b), entry.rows[b], &identity);
                entry.rowFiles.emplace_back(rowsFile(subject.number, b), identityText(identity));
            }
            if (!status.ok) {
                outcome.fatal = status.error;
                stop = true;
                addSubjectTerms(run.index, subject.number, "");
                continue;
            }
            entry.rows.clear();
            outcome.partName = cachedPartName(entry.stamp, entry.source, entry.key);
            (void)writeCachedPart(run.cache, outcome.partName, entry);
            addSubjectTerms(run.index, subject.number, entry.terms);
            keepForCatalogue(run, outcome);
            outcome.ok = true;
            (void)mergeTerms(run.index);
        }
        while (!stop && !mergeTerms(run.index)) std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    std::vector<std::thread> workers;
    for (unsigned j = 1; j < jobsOf(options, found.size()); ++j) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    Status status;
    tally(run, result, status);
    if (status.ok) status = writeSiteTop(run);
    result = finish(run, status, result);
    if (result.error.empty()) (void)writeCacheRecord(run);
    return result;
}

// An archive's site: afresh, or over the earlier site the cache knows, changing only what changed.
SiteResult exportArchive(Run& run, SiteResult result) {
    const SiteOptions& options = *run.options;
    // The folder first: whether it may be replaced is decided before anything is read.
    const std::string wanted = options.folder;
    Status begun;
    {
        // The cache is found by the folder's own path, which only the output resolves; so it begins
        // as an update, and becomes a plain output should there be no record of the site.
        begun = beginFolderUpdate(wanted, archiveFiles(), run.output);
        if (begun.ok) {
            openSiteCache(run.output.target, options.cacheFolder, run.stamp, run.cache);
            if (run.output.update && !run.cache.known) run.output.update = false;
        }
    }
    if (!begun.ok) return result.error = begun.error, result;
    run.output.flush = options.flush;
    if (run.output.update) {
        run.earlierFd = ::open(run.output.target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (run.earlierFd < 0) run.output.update = false;
        else findIntactTopFiles(run);
    }
    exportSubjects(run);
    Status status;
    tally(run, result, status);
    if (status.ok) status = writeSiteTop(run);
    if (status.ok && run.output.update) removeStale(run);
    result = finish(run, status, result);
    if (result.error.empty()) (void)writeCacheRecord(run);
    return result;
}

SiteResult exportShare(Run& run, SiteResult result) {
    const SiteOptions& options = *run.options;
    if (Status status = beginFolderOutput(options.folder, archiveFiles(), run.output); !status.ok)
        return result.error = status.error, result;
    run.output.flush = options.flush;
    exportSubjects(run);
    Status status;
    tally(run, result, status);
    std::vector<ShareLine> inputs, parts;
    for (std::size_t i = 0; i < run.outcomes.size(); ++i) {
        inputs.push_back({run.outcomes[i].source, run.subjects[i].key});
        if (run.outcomes[i].ok) parts.push_back({run.outcomes[i].partName, run.subjects[i].key});
    }
    if (status.ok) status = writeFolderFile(run.output, kShareFile, shareText(options.shard, options.shards, inputs, parts));
    return finish(run, status, result);
}

SiteResult exportAlone(Run& run, SiteResult result) {
    if (Status status = beginFolderOutput(run.options->folder, aloneFiles(), run.output); !status.ok)
        return result.error = status.error, result;
    run.output.flush = run.options->flush;
    exportSubjects(run);
    Status status;
    tally(run, result, status);
    // A lone subject that cannot be read is no site at all.
    if (result.subjects == 0) {
        abandonFolderOutput(run.output);
        result.error = result.problems.empty() ? "nothing to export" : result.problems.front();
        result.problems.clear();
        return result;
    }
    if (status.ok) status = writeSiteTop(run);
    return finish(run, status, result);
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
    Run run;
    run.options = &options;
    // One subject file given alone is a site of its own; anything else is an archive's.
    std::error_code ignored;
    result.alone = options.subjects.empty() && options.paths.size() == 1 && options.shards == 0 &&
                   !fs::is_directory(options.paths.front(), ignored);
    // An archive's parts name the program that wrote them: its fingerprint (a read of sjt itself) is
    // taken while the archive is read through. A lone site keeps no part.
    std::future<const std::string*> stamp;
    if (!result.alone) stamp = std::async(std::launch::async, [] { return &programStamp(); });
    if (result.alone) {
        run.kind = SiteKind::Alone;
        run.subjects.push_back({options.paths.front(), ""});
    } else if (!options.subjects.empty()) {
        run.subjects = options.subjects;
        sortByFolder(run.subjects);
    } else {
        SubjectCollection collection = collectSubjects(options.paths);
        result.problems = collection.problems;
        result.warnings = collection.warnings;
        if (collection.subjects.empty() && collection.problems.empty()) {
            std::string named;
            for (const std::string& path : options.paths) named += (named.empty() ? "" : ", ") + path;
            return result.error = "no subject file (NAME.SJT) in " + named, result;
        }
        run.subjects = std::move(collection.subjects);
    }
    if (!result.alone) run.kind = options.shards > 0 ? SiteKind::Share : SiteKind::Archive;
    // With shards, every input is read (a share records them all), and this share's exported.
    run.ours.resize(run.subjects.size());
    for (std::size_t i = 0; i < run.subjects.size(); ++i)
        run.ours[i] = options.shards == 0 || static_cast<int>(i % static_cast<std::size_t>(options.shards)) == options.shard - 1;
    if (stamp.valid()) run.stamp = *stamp.get() + "/" + identityStamp(identityOf(options));
    switch (run.kind) {
        case SiteKind::Alone: return exportAlone(run, result);
        case SiteKind::Share: return exportShare(run, result);
        case SiteKind::Archive: break;
    }
    return exportArchive(run, result);
}

}  // namespace quorin
