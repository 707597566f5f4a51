/*
 * Keeps, in a locked folder outside the site, a record of the site's files and one part per
 * subject, so that a later run can find what an earlier one made. Opening takes the lock and reads
 * the record; parts are then looked up or written by a name hashed from program stamp, source and
 * key; writing the record comes last, and removes parts and neighbouring caches that are no longer
 * wanted. The lock is held until the cache is closed. Both kinds of file are lines of a field name
 * and its value, and a part also carries its terms, its rows and a closing hash. Without a usable
 * folder the reads and writes of parts return false and writing the record does nothing.
 */
#include "publish/site_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "files/fingerprint.h"
#include "publish/search_index.h"

namespace quorin {

namespace {

// Both headers are compared whole when a file is read, so a changed number here makes the files
// written before it unreadable, and they count as absent.
constexpr const char* kPartHeader = "quorin-subject-part 3";
constexpr const char* kRecordHeader = "quorin-site-cache 1";
constexpr const char* kRecordFile = "site";
constexpr const char* kLockFile = "lock";
constexpr const char* kPartsFolder = "subjects";

std::string hex16(std::uint64_t value) {
    // Sixteen digits and the closing zero byte. The padding keeps names of one width: 0x2a gives
    // "000000000000002a".
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// "name value" lines: the value after the first blank, unescaped.
bool splitLine(std::string_view line, std::string_view& field, std::string_view& value) {
    // Only the first blank divides, so a value may hold more of them: "title A B" gives "title"
    // and "A B". The value is still in its escaped form, and callers undo that.
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return false;
    field = line.substr(0, space);
    value = line.substr(space + 1);
    return true;
}

bool takeLine(std::string_view& bytes, std::string_view& line) {
    const std::size_t end = bytes.find('\n');
    // Bytes with no line end after them are no line: they stay in `bytes`, where callers see that
    // something is left over.
    if (end == std::string_view::npos) return false;
    line = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    return true;
}

bool wholeNumber(std::string_view text, long long& value) {
    // Eighteen digits are at most 999999999999999999, which fits a long long, so the sum below
    // cannot overflow. Signs and blanks are refused as well.
    if (text.empty() || text.size() > 18) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool readWhole(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool makeFolders(const std::string& path) {
    // Makes each level in turn, starting past the leading slash: "/a/b" makes "/a" and then
    // "/a/b". A level that is there already is accepted, and the last round, with no slash found,
    // takes the whole path.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}


std::string partPath(const SiteCache& cache, const std::string& name) {
    // The first two digits of the name pick a folder, which spreads the parts out: a name starting
    // "3fa0" lies in "subjects/3f/".
    return cache.folder + "/" + kPartsFolder + "/" + name.substr(0, 2) + "/" + name;
}

// The target a cache's record names, or "" when it names none.
std::string recordedTarget(const std::string& folder) {
    std::ifstream in(folder + "/" + kRecordFile, std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line != kRecordHeader || !std::getline(in, line) || line.rfind("target ", 0) != 0) return "";
    return unescapedField(std::string_view(line).substr(7));
}

// Removes the caches beside this one whose site no longer has its marker. It does nothing when the
// caller chose the cache's folder, because `home` is then empty and the neighbours of that folder
// are not known to be caches.
void forgetGoneSites(const SiteCache& cache) {
    if (cache.home.empty()) return;
    DIR* dir = ::opendir(cache.home.c_str());
    if (!dir) return;
    std::vector<std::string> gone;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string folder = cache.home + "/" + entry->d_name;
        // The names are gathered first and removed later, so the folder does not change while it
        // is being read. This run's own cache is left out.
        if (entry->d_name[0] != '.' && folder != cache.folder) gone.push_back(folder);
    }
    ::closedir(dir);
    for (const std::string& folder : gone) {
        const std::string target = recordedTarget(folder);
        struct stat marker {};
        if (!target.empty() && ::lstat((target + "/" + kFolderOutputMark).c_str(), &marker) == 0) continue;
        // A cache with no record yet may be a first run's, which holds its lock; it is removed while
        // this run holds it.
        const int lock = ::open((folder + "/" + kLockFile).c_str(), O_RDWR | O_CLOEXEC);
        // A folder without a lock file is left alone, as nothing here shows that it is a cache.
        if (lock < 0) continue;
        // Does not wait: a cache that another run holds is passed over.
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
        ::close(lock);
    }
}

// Fills `files` and `subjects` from the record. The header, target and stamp lines must come first
// and in that order. After a false return the maps may be partly filled, which is why
// openSiteCache clears them.
bool readRecord(SiteCache& cache, const std::string& stamp) {
    std::string bytes;
    if (!readWhole(cache.folder + "/" + kRecordFile, bytes)) return false;
    std::string_view rest = bytes, line, field, value;
    if (!takeLine(rest, line) || line != kRecordHeader) return false;
    // The folder's name is only a hash of the target, so the target itself is compared too; two
    // sites with the same hash do not take each other's record.
    if (!takeLine(rest, line) || !splitLine(line, field, value) || field != "target" || unescapedField(value) != cache.target)
        return false;
    if (!takeLine(rest, line) || !splitLine(line, field, value) || field != "stamp" || value != stamp) return false;
    while (takeLine(rest, line)) {
        if (!splitLine(line, field, value)) return false;
        // Both kinds of line put the name or key last, after the fields that hold no blank:
        // "subject PART KEY" and "file FINGERPRINT IDENTITY NAME".
        const std::size_t space = value.find(' ');
        if (space == std::string_view::npos) return false;
        if (field == "subject") {
            cache.subjects[unescapedField(value.substr(space + 1))] = std::string(value.substr(0, space));
        } else if (field == "file") {
            const std::size_t second = value.find(' ', space + 1);
            if (second == std::string_view::npos) return false;
            SiteFileRecord record;
            record.fingerprint = std::string(value.substr(0, space));
            if (!parseIdentity(value.substr(space + 1, second - space - 1), record.identity)) return false;
            cache.files[unescapedField(value.substr(second + 1))] = record;
        } else {
            return false;
        }
    }
    // Anything left is a last line without its line end, the sign of a record cut short.
    return rest.empty();
}

}  // namespace

std::string cacheHome() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // Relative values are ignored, since the cache would otherwise depend on the folder the
    // program is started in.
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/quorin";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.cache/quorin";
    return "";
}

std::string subjectPartText(const SubjectEntry& entry) {
    std::string text = std::string(kPartHeader) + "\nstamp " + escapedField(entry.stamp) + "\nsource " +
                       escapedField(entry.source) + "\nkey " + escapedField(entry.key) + "\nfolder " +
                       escapedField(entry.folder) + "\nname " + escapedField(entry.name) + "\ntitle " +
                       escapedField(entry.title) + "\npages " + std::to_string(entry.pages) + "\nrecords " +
                       std::to_string(entry.records) + "\nblocks " + std::to_string(entry.blocks) + "\nnumber " +
                       std::to_string(entry.number) + "\n";
    for (const auto& [name, print] : entry.files) text += "file " + print + " " + escapedField(name) + "\n";
    for (const auto& [name, print] : entry.rowFiles) text += "row " + print + " " + escapedField(name) + "\n";
    // The length in bytes goes ahead of the terms because they may hold line ends themselves.
    // Terms of 5 bytes are written as "terms 5", a line end, the 5 bytes, and a line end before
    // "rows".
    text += "terms " + std::to_string(entry.terms.size()) + "\n";
    text += entry.terms;
    text += "\nrows " + std::to_string(entry.rows.size()) + "\n";
    // Each block's script is one line (it holds no line end).
    for (const std::string& block : entry.rows) text += block.substr(0, block.find_last_not_of('\n') + 1) + '\n';
    // Last, what tells a part cut short or damaged.
    text += "end " + hex16(fingerprintHash(text)) + "\n";
    return text;
}

// Reads what subjectPartText writes, in the same order, so a change to one needs the same change
// in the other. Without `withTerms` the terms and rows are still walked over and hashed, but not
// copied into `entry`. After a false return `entry` may be partly filled and should not be used.
bool parseSubjectPart(std::string_view bytes, SubjectEntry& entry, bool withTerms) {
    entry = SubjectEntry{};
    const std::string_view all = bytes;
    std::string_view line, field, value;
    if (!takeLine(bytes, line) || line != kPartHeader) return false;
    std::set<std::string_view> seen;
    long long number = 0;
    for (;;) {
        if (!takeLine(bytes, line) || !splitLine(line, field, value)) return false;
        // Leaves the loop with `value` still holding the length of the terms, which is read after
        // the loop.
        if (field == "terms") break;
        if (field == "file" || field == "row") {
            const std::size_t space = value.find(' ');
            if (space == std::string_view::npos) return false;
            (field == "file" ? entry.files : entry.rowFiles)
                .emplace_back(unescapedField(value.substr(space + 1)), std::string(value.substr(0, space)));
            continue;
        }
        seen.insert(field);
        const std::string text = unescapedField(value);
        const bool numeric = field == "pages" || field == "records" || field == "blocks" || field == "number";
        if (numeric && !wholeNumber(text, number)) return false;
        if (field == "stamp") entry.stamp = text;
        else if (field == "source") entry.source = text;
        else if (field == "key") entry.key = text;
        else if (field == "folder") entry.folder = text;
        else if (field == "name") entry.name = text;
        else if (field == "title") entry.title = text;
        else if (field == "pages") entry.pages = static_cast<int>(number);
        else if (field == "records") entry.records = static_cast<int>(number);
        else if (field == "blocks") entry.blocks = static_cast<int>(number);
        else if (field == "number") entry.number = static_cast<std::size_t>(number);
    }
    // Ten is the number of single fields that subjectPartText writes, from stamp to number. A
    // repeated field counts once here, and its last value stands.
    if (seen.size() != 10 || entry.blocks > static_cast<int>(kMostBlocks)) return false;
    // The one byte more is the line end after the terms; the test keeps the two cuts below inside
    // `bytes`.
    if (!wholeNumber(value, number) || static_cast<std::size_t>(number) + 1 > bytes.size()) return false;
    if (withTerms) entry.terms = std::string(bytes.substr(0, static_cast<std::size_t>(number)));
    bytes.remove_prefix(static_cast<std::size_t>(number));
    // The first line taken is the empty rest of the line the terms end on; the second must be the
    // count of rows.
    if (!takeLine(bytes, line) || !line.empty() || !takeLine(bytes, line) || !splitLine(line, field, value) ||
        field != "rows" || !wholeNumber(value, number))
        return false;
    for (long long i = 0; i < number; ++i) {
        if (!takeLine(bytes, line)) return false;
        if (withTerms) entry.rows.push_back(std::string(line) + "\n");
    }
    // The length of all that comes before the "end" line, which is what the writer hashed. Bytes
    // after that line also make the part invalid.
    const std::size_t checked = all.size() - bytes.size();
    return takeLine(bytes, line) && bytes.empty() && line == "end " + hex16(fingerprintHash(all.substr(0, checked)));
}

bool readSubjectPart(const std::string& path, SubjectEntry& entry, bool withTerms) {
    std::string bytes;
    return readWhole(path, bytes) && parseSubjectPart(bytes, entry, withTerms);
}

void openSiteCache(const std::string& target, const std::string& folder, const std::string& stamp, SiteCache& cache) {
    // A lock still held through `cache` has to go first: flock treats a second descriptor as
    // another holder even within one process, so opening the same site again would wait for
    // itself.
    closeSiteCache(cache);
    cache.target = target;
    const std::string home = folder.empty() ? cacheHome() : "";
    cache.folder = !folder.empty() ? folder : home.empty() ? "" : home + "/html/" + hex16(fingerprintHash(target));
    cache.home = home.empty() ? "" : home + "/html";
    if (cache.folder.empty()) return;
    if (!makeFolders(cache.folder)) {
        cache.folder.clear();
        return;
    }
    cache.lockFd = ::open((cache.folder + "/" + kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (cache.lockFd < 0) {
        cache.folder.clear();
        return;
    }
    // Waits until the other run lets go, and starts again when a signal interrupts the wait. The
    // record is read only after this, so it is the one that run left.
    while (::flock(cache.lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
    cache.stamp = stamp;
    cache.known = readRecord(cache, stamp);
    if (!cache.known) {
        cache.files.clear();
        cache.subjects.clear();
    }
}

void closeSiteCache(SiteCache& cache) {
    // Closing the descriptor releases the lock, and the -1 makes a second call do nothing.
    if (cache.lockFd >= 0) ::close(cache.lockFd);
    cache.lockFd = -1;
}

std::string cachedPartName(const std::string& stamp, const std::string& source, const std::string& key) {
    std::uint64_t hash = fingerprintHash(stamp);
    // The line ends around the source keep the three texts apart, so that moving a character from
    // one to its neighbour changes what is hashed.
    hash = fingerprintHash("\n" + source + "\n", hash);
    return hex16(fingerprintHash(key, hash));
}

bool readCachedPart(const SiteCache& cache, const std::string& name, SubjectEntry& entry) {
    return !cache.folder.empty() && readSubjectPart(partPath(cache, name), entry);
}

bool writeCachedPart(const SiteCache& cache, const std::string& name, const SubjectEntry& entry) {
    if (cache.folder.empty()) return false;
    // Together with the process id this gives each call its own temporary name, even for two
    // threads writing the same part.
    static std::atomic<unsigned> made{0};
    const std::string path = partPath(cache, name);
    const std::string folder = path.substr(0, path.rfind('/'));
    // Usually only the two-digit folder is missing; the whole path is made when that single step
    // fails.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST && !makeFolders(folder)) return false;
    const std::string temporary = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(made++);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string bytes = subjectPartText(entry);
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        // A write may take fewer bytes than it was given, so the loop goes on from `done`. A
        // result of 0 counts as failure, or the loop might never end.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    // The close stands first so that the descriptor is closed after a failed write too.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

Status writeSiteRecord(SiteCache& cache, const std::map<std::string, SiteFileRecord>& files,
                             const std::vector<std::pair<std::string, std::string>>& subjects) {
    if (cache.folder.empty()) return {};
    std::string text = std::string(kRecordHeader) + "\ntarget " + escapedField(cache.target) + "\nstamp " + cache.stamp + "\n";
    for (const auto& [name, record] : files)
        text += "file " + record.fingerprint + " " + identityText(record.identity) + " " + escapedField(name) + "\n";
    std::unordered_set<std::string> named;
    for (const auto& [key, part] : subjects) {
        text += "subject " + part + " " + escapedField(key) + "\n";
        named.insert(part);
    }
    // The record goes to disk before any part is removed: a run stopped in between leaves spare
    // parts, not a record that names parts already gone.
    if (Status written = writeFileSafely(cache.folder + "/" + kRecordFile, text); !written.ok) return written;
    // The parts no longer named: those the last record named, or, with no record to go by, every part
    // found (and whatever a run killed while writing one left).
    std::vector<std::string> gone;
    // Here `known` and `subjects` must still describe the previous record, so they are brought up
    // to date only at the end of the function.
    if (cache.known) {
        for (const auto& [key, part] : cache.subjects)
            if (!named.count(part)) gone.push_back(partPath(cache, part));
    } else if (DIR* parts = ::opendir((cache.folder + "/" + kPartsFolder).c_str())) {
        while (const dirent* group = ::readdir(parts)) {
            if (group->d_name[0] == '.') continue;
            const std::string groupPath = cache.folder + "/" + kPartsFolder + "/" + group->d_name;
            if (DIR* inner = ::opendir(groupPath.c_str())) {
                while (const dirent* part = ::readdir(inner))
                    if (part->d_name[0] != '.' && !named.count(part->d_name)) gone.push_back(groupPath + "/" + part->d_name);
                ::closedir(inner);
            }
        }
        ::closedir(parts);
    }
    for (const std::string& path : gone) ::unlink(path.c_str());
    forgetGoneSites(cache);
    // From here the cache describes the record just written, and a further call in the same run
    // compares with that.
    cache.known = true;
    cache.files = files;
    cache.subjects.clear();
    for (const auto& [key, part] : subjects) cache.subjects[key] = part;
    return {};
}

}  // namespace quorin
