#include "publish/site_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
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
constexpr const char* kShareHeader = "quorin-share 2";
constexpr const char* kUnread = "-";  // an input's fingerprint where it could not be read

#ifndef QUORIN_VERSION
#define QUORIN_VERSION "unknown"
#endif

// Every file a site of one subject is made of, and of many (or a share of them), as its folder
// output names them.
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
        OwnFiles all = {kIndexFile, kShareFile};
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
    std::string source;    // the fingerprint of the file as it was read (inputFingerprint)
    std::string problem;   // the subject is left out
    std::string warning;
    std::string fatal;     // the site cannot be written
    std::string titleWords;  // the subject's title as its pages give it
};

// Where a subject's pages go in the site: its folder, the way back up to the shared files and the
// catalogue, and whether its opening holds the search (a lone subject's, which has no catalogue).
SubjectSiteLayout layoutOf(const CollectedSubject& subject, bool alone, const SiteIdentity& site) {
    if (alone) return {"", "", "", site};
    const std::string folder = subjectFolder(subject.key);
    const std::string up = upToTop(folder);
    return {folder, up, up + "index.html", site};
}

SubjectOutcome exportSubject(const CollectedSubject& subject, FolderOutput& output, bool alone, const SiteIdentity& site) {
    SubjectOutcome outcome;
    const SubjectSiteLayout layout = layoutOf(subject, alone, site);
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
    if (!alone && readSubjectEntry(earlierFolder + kSubjectPartFile, earlier) && earlier.stamp == partStamp(site) &&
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
    if (!alone) entry.stamp = partStamp(site);  // a lone site keeps no part to compare it with
    entry.source = outcome.source;
    outcome.titleWords = subjectTitleWords(published.title, published.subjectName);
    OutputStatus status = writeSubjectPages(published, screens, std::move(readings), output, layout);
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

// Exports the subjects marked in `ours`; of the others (a share's run, which records every input)
// only the fingerprint is taken.
std::vector<SubjectOutcome> exportSubjects(const std::vector<CollectedSubject>& subjects, const std::vector<bool>& ours,
                                           FolderOutput& output, const SiteOptions& options, bool alone) {
    std::vector<SubjectOutcome> outcomes(subjects.size());
    Progress progress;
    progress.out = alone ? nullptr : options.progress;  // a lone subject is done before a counter would help
    progress.total = static_cast<std::size_t>(std::count(ours.begin(), ours.end(), true));
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    auto work = [&] {
        for (std::size_t i = next++; i < subjects.size() && !stop; i = next++) {
            if (!ours[i]) {
                outcomes[i].source = inputFingerprint(readSubjectInput(subjects[i].path));
                continue;
            }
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
            html += "<table>\n<caption>Subjects in " +
                    escapeHtml(folder.empty() ? "the archive's top folder" : shownName(folder + "/")) +
                    "</caption>\n<colgroup><col class=\"file\"><col class=\"title\"><col class=\"pages\"></colgroup>\n"
                    "<thead><tr><th scope=\"col\">Subject</th><th scope=\"col\">Title</th>"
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

// A share's marker (kShareFile), line by line:
//   quorin-share 2
//   share K N
//   sjt VERSION STAMP        the program that wrote it (programStamp)
//   input FINGERPRINT KEY    every input of the archive, not only the share's, in catalogue order
//   part FINGERPRINT KEY     each subject of the share: the fingerprint of its part, which lists the
//                            files of its folder with theirs (search_index.h)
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
    SubjectEntry entry;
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
        if (fingerprint != part.fingerprint || !readSubjectEntry(partPath, subject.entry) || subject.entry.key != part.key ||
            subject.entry.folder != folder)
            return lead + folder + kSubjectPartFile + " has changed since the share was written";
        const std::vector<std::pair<std::string, std::string>> files = folderFiles(share.folder + "/" + folder);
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
std::string readShares(const std::vector<std::string>& folders, std::vector<ShareSubject>& subjects) {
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
    for (const ShareLine& input : shares.front().inputs) {
        const auto it = byKey.find(input.key);
        if (it == byKey.end()) continue;  // not a subject: each share's run said so
        if (it->second.entry.source != input.fingerprint)
            return it->second.share + " no longer matches its own manifest: " + input.key + "'s pages are not of its input";
        subjects.push_back(std::move(it->second));
    }
    return "";
}

SiteResult joinShares(const SiteOptions& options) {
    SiteResult result;
    std::vector<ShareSubject> found;
    if (std::string problem = readShares(options.paths, found); !problem.empty()) return result.error = problem, result;
    std::vector<SubjectEntry> entries;
    for (const ShareSubject& subject : found) entries.push_back(subject.entry);
    FolderOutput output;
    if (OutputStatus status = beginFolderOutput(options.folder, archiveFiles(), output); !status.ok) return result.error = status.error, result;
    OutputStatus status;
    for (std::size_t i = 0; i < found.size() && status.ok; ++i)
        status = linkTree(found[i].share + "/" + found[i].entry.folder, output, found[i].entry.folder);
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
    // With shards, every input is read (a share records them all), and this share's exported.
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
        subjects = std::move(collection.subjects);
    }
    std::vector<bool> ours(subjects.size());
    for (std::size_t i = 0; i < subjects.size(); ++i)
        ours[i] = options.shards == 0 || static_cast<int>(i % static_cast<std::size_t>(options.shards)) == options.shard - 1;

    // The folder first: whether it may be replaced is decided before anything is read.
    FolderOutput output;
    if (OutputStatus status = beginFolderOutput(options.folder, result.alone ? aloneFiles() : archiveFiles(), output); !status.ok)
        return result.error = status.error, result;
    std::vector<SubjectOutcome> outcomes = exportSubjects(subjects, ours, output, options, result.alone);
    std::vector<SubjectEntry> entries;
    std::vector<SubjectTerms> terms;
    std::vector<ShareLine> inputs;
    OutputStatus status;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        SubjectOutcome& outcome = outcomes[i];
        inputs.push_back({outcome.source, subjects[i].key});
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
    if (status.ok && options.shards > 0) {
        std::vector<ShareLine> parts;
        for (const SubjectEntry& entry : entries)
            parts.push_back({fileFingerprint(output.temporary.path + "/" + entry.folder + kSubjectPartFile), entry.key});
        status = writeFolderFile(output, kShareFile, shareText(options.shard, options.shards, inputs, parts));
    } else if (status.ok) {
        status = writeSiteTop(output, entries, terms, result.alone, identityOf(options),
                              result.alone ? outcomes.front().titleWords : "");
    }
    return finish(output, status, result);
}

}  // namespace quorin
