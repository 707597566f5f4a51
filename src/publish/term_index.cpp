#include "publish/term_index.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "files/fingerprint.h"
#include "publish/web_text.h"

namespace quorin {

namespace {

// A terms part ends once it holds this much (a single term longer than that has a part of its own), and
// a part always begins at an anchor: about one term in kAnchorEvery, by its hash.
constexpr std::size_t kPartText = 16 * 1024;
constexpr std::uint64_t kAnchorEvery = 32;
// A term's blocks are cut into segments: the first in its part, the others each in a file of its own,
// so that a query of a common word reads a few kilobytes of it, not all of them. A segment holds at
// least kSegmentLeast blocks and at most kSegmentMost; between the two it ends before a block whose
// hash says so (about one in kSegmentOdds), the same blocks for every term.
constexpr std::uint32_t kSegmentLeast = 1024;
constexpr std::uint32_t kSegmentMost = 4096;
constexpr std::uint64_t kSegmentOdds = 1024;

std::string registered(const std::string& json) { return "QuorinSearch.add(" + json + ");\n"; }

void putNumber(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

bool takeNumber(std::string_view& in, std::uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (in.empty()) return false;
        const auto byte = static_cast<unsigned char>(in.front());
        in.remove_prefix(1);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return true;
    }
    return false;
}

void appendBase36(std::string& out, std::uint64_t value) {
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    char text[16];
    int n = 0;
    do {
        text[n++] = kDigits[value % 36];
        value /= 36;
    } while (value != 0);
    while (n > 0) out += text[--n];
}

std::uint64_t mixed(std::uint64_t value) {  // splitmix64's finish
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

std::size_t shardOf(std::string_view term, std::size_t shards) { return mixed(fingerprintHash(term)) % shards; }
bool isAnchor(std::string_view term) { return mixed(fingerprintHash(term) ^ 0x5bd1e995) % kAnchorEvery == 0; }

// Past its share of memory, every term's run of at least kSpilledLeast bytes goes to the shard's file.
constexpr std::size_t kSpilledLeast = 64;

// Appends the terms' runs of bytes to the shard's file in one write, or leaves them all in memory.
void spillShard(TermShard& shard, int folder) {
    if (shard.spillFailed || folder < 0) return;
    if (shard.spillFd < 0) shard.spillFd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (shard.spillFd < 0) {
        shard.spillFailed = true;
        return;
    }
    std::string out;
    for (const auto& [term, postings] : shard.terms)
        if (postings.bytes.size() >= kSpilledLeast) out += postings.bytes;
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pwrite(shard.spillFd, out.data() + done, out.size() - done, static_cast<off_t>(shard.spilledBytes + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            shard.spillFailed = true;  // what was written is never read: the bytes stay in memory
            return;
        }
        done += static_cast<std::size_t>(n);
    }
    std::uint64_t at = shard.spilledBytes;
    for (auto& [term, postings] : shard.terms) {
        if (postings.bytes.size() < kSpilledLeast) continue;
        postings.spilled.emplace_back(at, static_cast<std::uint32_t>(postings.bytes.size()));
        at += postings.bytes.size();
        shard.held -= postings.bytes.size();
        std::string().swap(postings.bytes);
    }
    shard.spilledBytes = at;
}

// A term's postings whole: what its shard's file holds of them, then what memory does.
bool wholePostings(int spillFd, const TermPostings& postings, std::string& bytes) {
    bytes.clear();
    for (const auto& [at, length] : postings.spilled) {
        const std::size_t start = bytes.size();
        bytes.resize(start + length);
        for (std::size_t done = 0; done < length;) {
            const ssize_t n = ::pread(spillFd, bytes.data() + start + done, length - done, static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
    }
    bytes += postings.bytes;
    return true;
}

// A block of the site: subject * 128 + its block, as the site's script numbers them.
constexpr std::uint64_t kBlocksOfASubject = 128;

struct Key {
    std::uint32_t subject = 0;
    std::uint32_t block = 0;
    std::uint64_t packed() const { return subject * kBlocksOfASubject + block; }
};

bool endsSegment(const Key& key, std::uint32_t count) {
    if (count >= kSegmentMost) return true;
    return count >= kSegmentLeast && mixed(key.packed() + 0x9E3779B97F4A7C15ull) % kSegmentOdds == 0;
}

std::string fileName(const char* kind, const std::string& bytes) {
    return std::string("search-") + kind + "-" + std::to_string(fingerprintHash(bytes)) + ".js";
}

// The keys of a term's postings (`bytes`, all `count` of them), in order.
std::vector<Key> keysOf(std::string_view bytes, std::uint32_t count) {
    std::vector<Key> keys;
    keys.reserve(count);
    std::string_view in = bytes;
    std::uint32_t subject = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint64_t step = 0, block = 0;
        if (!takeNumber(in, step)) break;
        if ((step & 1) && !takeNumber(in, block)) break;
        subject += static_cast<std::uint32_t>(step >> 1);
        keys.push_back({subject, static_cast<std::uint32_t>(block)});
    }
    return keys;
}

// Keys as the site's script reads them: each the step from the subject before (from `from` for the
// first), in base 36, then '.' and the block when it is not the subject's first.
std::string keysText(const std::vector<Key>& keys, std::size_t begin, std::size_t end, std::uint32_t from) {
    std::string text;
    std::uint32_t subject = from;
    for (std::size_t i = begin; i < end; ++i) {
        if (i > begin) text += ',';
        appendBase36(text, keys[i].subject - subject);
        if (keys[i].block) {
            text += '.';
            appendBase36(text, keys[i].block);
        }
        subject = keys[i].subject;
    }
    return text;
}

struct TermRef {
    const std::string* term;
    const TermPostings* postings;
    int spillFd;
};

// The names of the files the writers have taken: two terms may have a segment of the same blocks,
// which is one file.
struct Claimed {
    std::mutex lock;
    std::unordered_set<std::string> names;
};

// One worker's share of the writing: the terms from an anchor to the next range's.
struct RangeWriter {
    FolderOutput* output = nullptr;
    const std::unordered_set<std::string>* kept = nullptr;
    Claimed* claimed = nullptr;
    std::vector<std::pair<std::string, std::string>> parts;  // first term, file name
    std::vector<std::string> names;
    std::vector<std::pair<std::string, FileIdentity>> written;
    std::string json;
    std::string firstTerm;
    Status status;
};

void writeIndexFile(RangeWriter& writer, const std::string& name, const std::string& bytes) {
    {
        const std::lock_guard<std::mutex> hold(writer.claimed->lock);
        if (!writer.claimed->names.insert(name).second) return;
    }
    writer.names.push_back(name);
    if (!writer.status.ok || writer.kept->count(name)) return;
    FileIdentity identity;
    writer.status = writeFolderFile(*writer.output, name, bytes, &identity);
    if (writer.status.ok) writer.written.emplace_back(name, identity);
}

void endPart(RangeWriter& writer) {
    if (writer.json.empty()) return;
    const std::string bytes = registered("{\"terms\":[" + writer.json + "]}");
    const std::string name = fileName("terms", bytes);
    writer.parts.emplace_back(writer.firstTerm, name);
    writeIndexFile(writer, name, bytes);
    writer.json.clear();
}

// A term's entry in its part, its segments after the first written as files of their own.
std::string termEntry(RangeWriter& writer, const TermRef& ref) {
    std::string postingBytes;
    if (!wholePostings(ref.spillFd, *ref.postings, postingBytes)) {
        writer.status = {false, "cannot read back the search's terms: " + std::string(std::strerror(errno))};
        return "";
    }
    const std::vector<Key> keys = keysOf(postingBytes, ref.postings->count);
    std::vector<std::size_t> starts = {0};
    for (std::size_t i = 1, count = 1; i < keys.size(); ++i, ++count)
        if (endsSegment(keys[i], static_cast<std::uint32_t>(count))) {
            starts.push_back(i);
            count = 0;
        }
    starts.push_back(keys.size());
    std::string entry = "[" + jsonString(*ref.term) + ",\"" + keysText(keys, 0, starts[1], 0) + "\"";
    if (starts.size() > 2) {
        entry += ",[";
        for (std::size_t s = 1; s + 1 < starts.size(); ++s) {
            const Key& first = keys[starts[s]];
            const std::string bytes = registered("{\"keys\":\"" + keysText(keys, starts[s], starts[s + 1], first.subject) + "\"}");
            const std::string name = fileName("keys", bytes);
            writeIndexFile(writer, name, bytes);
            entry += (s > 1 ? ",[" : "[") + std::to_string(first.packed()) + ",\"" + name.substr(12, name.size() - 15) + "\"]";
        }
        entry += "]";
    }
    return entry + "]";
}

void writeRange(RangeWriter& writer, const std::vector<TermRef>& terms, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end && writer.status.ok; ++i) {
        const std::string entry = termEntry(writer, terms[i]);
        if (!writer.status.ok) break;
        if (!writer.json.empty() && (isAnchor(*terms[i].term) || writer.json.size() + entry.size() > kPartText)) endPart(writer);
        if (writer.json.empty()) writer.firstTerm = *terms[i].term;
        else writer.json += ',';
        writer.json += entry;
    }
    if (writer.status.ok) endPart(writer);
}

}  // namespace

std::string packedTerms(const SubjectSearch& search) {
    std::string out;
    putNumber(out, search.terms.size());
    std::string_view previous;
    for (const auto& [term, blocks] : search.terms) {
        std::size_t shared = 0;
        while (shared < previous.size() && shared < term.size() && previous[shared] == term[shared]) ++shared;
        putNumber(out, shared);
        putNumber(out, term.size() - shared);
        out.append(term, shared, std::string::npos);
        putNumber(out, blocks.size());
        int last = 0;
        for (int block : blocks) {
            putNumber(out, static_cast<std::uint64_t>(block - last));
            last = block;
        }
        previous = term;
    }
    return out;
}

bool nextPackedTerm(PackedTermReader& reader) {
    std::uint64_t value = 0;
    if (!reader.started) {
        reader.started = true;
        if (reader.rest.empty()) return false;
        if (!takeNumber(reader.rest, value)) return reader.damaged = true, false;
        reader.left = static_cast<std::size_t>(value);
    }
    if (reader.left == 0) {
        if (!reader.rest.empty()) reader.damaged = true;
        return false;
    }
    --reader.left;
    std::uint64_t shared = 0, added = 0, count = 0;
    if (!takeNumber(reader.rest, shared) || !takeNumber(reader.rest, added) || shared > reader.term.size() ||
        added > reader.rest.size())
        return reader.damaged = true, false;
    reader.term.resize(static_cast<std::size_t>(shared));
    reader.term.append(reader.rest.substr(0, static_cast<std::size_t>(added)));
    reader.rest.remove_prefix(static_cast<std::size_t>(added));
    if (!takeNumber(reader.rest, count) || count > reader.rest.size()) return reader.damaged = true, false;
    reader.blocks.clear();
    std::uint64_t block = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!takeNumber(reader.rest, value)) return reader.damaged = true, false;
        block += value;
        if (block >= kBlocksOfASubject) return reader.damaged = true, false;
        reader.blocks.push_back(static_cast<int>(block));
    }
    return true;
}

TermShard::~TermShard() {
    if (spillFd >= 0) ::close(spillFd);
}

void beginTermIndex(TermIndex& index, std::size_t subjects, unsigned shards, int spillFolder) {
    index.subjects = subjects;
    index.spillFolder = spillFolder;
    index.shards.clear();
    for (unsigned i = 0; i < std::max(1u, shards); ++i) {
        index.shards.push_back(std::make_unique<TermShard>());
        index.shards.back()->spillAt = index.heldPerShard;
    }
    index.waiting.assign(subjects, {});
    index.ready = std::make_unique<std::atomic<bool>[]>(subjects);
    index.taken = std::make_unique<std::atomic<unsigned>[]>(subjects);
    for (std::size_t i = 0; i < subjects; ++i) index.ready[i] = false, index.taken[i] = 0;
}

bool addSubjectTerms(TermIndex& index, std::size_t subject, std::string_view packed) {
    std::vector<std::string> byShard(index.shards.size());
    PackedTermReader reader;
    reader.rest = packed;
    while (nextPackedTerm(reader)) {
        std::string& out = byShard[shardOf(reader.term, byShard.size())];
        putNumber(out, reader.term.size());
        out += reader.term;
        putNumber(out, reader.blocks.size());
        for (int block : reader.blocks) putNumber(out, static_cast<std::uint64_t>(block));
    }
    if (reader.damaged) byShard.assign(index.shards.size(), "");
    index.waiting[subject] = std::move(byShard);
    index.ready[subject].store(true, std::memory_order_release);
    return !reader.damaged;
}

bool mergeTerms(TermIndex& index) {
    const std::size_t count = index.shards.size();
    const std::size_t start = index.rotation++ % count;
    bool done = true;
    for (std::size_t n = 0; n < count; ++n) {
        TermShard& shard = *index.shards[(start + n) % count];
        std::unique_lock<std::mutex> hold(shard.lock, std::try_to_lock);
        if (!hold.owns_lock()) {
            done = false;
            continue;
        }
        const std::size_t c = (start + n) % count;
        for (; shard.next < index.subjects && index.ready[shard.next].load(std::memory_order_acquire); ++shard.next) {
            std::string taken = std::move(index.waiting[shard.next][c]);
            std::string_view in = taken;
            const auto subject = static_cast<std::uint32_t>(shard.next);
            std::uint64_t length = 0, blocks = 0, block = 0;
            while (takeNumber(in, length) && length <= in.size()) {
                const std::string_view term = in.substr(0, static_cast<std::size_t>(length));
                auto found = shard.terms.find(term);
                if (found == shard.terms.end()) found = shard.terms.emplace(std::string(term), TermPostings{}).first;
                TermPostings& postings = found->second;
                const std::size_t before = postings.bytes.size();
                in.remove_prefix(static_cast<std::size_t>(length));
                if (!takeNumber(in, blocks)) break;
                for (std::uint64_t b = 0; b < blocks && takeNumber(in, block); ++b) {
                    const std::uint32_t step = postings.count ? subject - postings.lastSubject : subject;
                    putNumber(postings.bytes, (static_cast<std::uint64_t>(step) << 1) | (block ? 1 : 0));
                    if (block) putNumber(postings.bytes, block);
                    postings.lastSubject = subject;
                    ++postings.count;
                }
                shard.held += postings.bytes.size() - before;
            }
            if (index.taken[shard.next].fetch_add(1, std::memory_order_acq_rel) + 1 == count)
                std::vector<std::string>().swap(index.waiting[shard.next]);
            if (shard.held > shard.spillAt) {
                spillShard(shard, index.spillFolder);
                shard.spillAt = shard.held + index.heldPerShard;  // the short runs left need not be looked at again soon
            }
        }
        if (shard.next < index.subjects) done = false;
    }
    return done;
}

Status writeTermIndex(TermIndex& index, FolderOutput& output, const std::unordered_set<std::string>& kept,
                            unsigned jobs, std::size_t subjects, std::int64_t blocks, IndexFiles& files) {
    std::vector<TermRef> terms;
    if (blocks > 1) {
        for (const auto& shard : index.shards)
            for (const auto& [term, postings] : shard->terms) terms.push_back({&term, &postings, shard->spillFd});
        std::sort(terms.begin(), terms.end(), [](const TermRef& a, const TermRef& b) { return *a.term < *b.term; });
    }
    // The terms shared among the workers in runs of about equal weight, each beginning at an anchor
    // (where a part begins whoever writes it), so that the parts are the same however many write them.
    std::uint64_t total = 0;
    for (const TermRef& ref : terms) total += std::min<std::uint32_t>(ref.postings->count, kSegmentMost) + 8;
    const std::size_t writers = std::max<std::size_t>(1, std::min<std::size_t>(jobs, terms.size() / 64 + 1));
    std::vector<std::size_t> bounds = {0};
    std::uint64_t weight = 0;
    for (std::size_t i = 0; i < terms.size() && bounds.size() < writers; ++i) {
        weight += std::min<std::uint32_t>(terms[i].postings->count, kSegmentMost) + 8;
        if (weight * writers >= total * bounds.size() && i + 1 < terms.size()) {
            std::size_t next = i + 1;
            while (next < terms.size() && !isAnchor(*terms[next].term)) ++next;
            if (next < terms.size() && next > bounds.back()) bounds.push_back(next);
            i = next;
        }
    }
    bounds.push_back(terms.size());
    std::vector<RangeWriter> ranges(bounds.size() - 1);
    std::vector<std::thread> threads;
    Claimed claimed;
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        ranges[r].output = &output;
        ranges[r].kept = &kept;
        ranges[r].claimed = &claimed;
        if (r == 0) continue;
        threads.emplace_back(writeRange, std::ref(ranges[r]), std::cref(terms), bounds[r], bounds[r + 1]);
    }
    writeRange(ranges[0], terms, bounds[0], bounds[1]);
    for (std::thread& thread : threads) thread.join();

    std::string firsts, names;
    for (RangeWriter& range : ranges) {
        if (!range.status.ok) return range.status;
        for (const auto& [term, name] : range.parts) {
            firsts += (firsts.empty() ? "" : ",") + jsonString(term);
            names += std::string(names.empty() ? "" : ",") + "\"" + name.substr(13, name.size() - 16) + "\"";
        }
        files.names.insert(files.names.end(), range.names.begin(), range.names.end());
        files.written.insert(files.written.end(), range.written.begin(), range.written.end());
    }
    files.root = registered("{\"version\":2,\"subjects\":" + std::to_string(subjects) + ",\"blocks\":" + std::to_string(blocks) +
                            ",\"parts\":[" + firsts + "],\"names\":[" + names + "]}");
    return {};
}

}  // namespace quorin
