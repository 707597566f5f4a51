// The site's search index made from its subjects' terms, for one subject or a hundred thousand: the
// merge, split across the export's workers, and the files it gives (search_index.h has their layout).
//
// Each subject's terms come in binary (packedTerms), from the subject just exported or from a cache,
// in any order; the merge takes them in catalogue order into shards of the terms (by a hash of the
// term), each shard advanced by whichever worker is free, so no one thread merges the site. A term's
// blocks are kept as they come, a byte or two each.
//
// The index files are named by what they hold, and cut where the terms themselves say: a terms part
// always begins at a term whose hash makes it an anchor, and between anchors a part ends only once
// it is full; a term's blocks are cut into segments at blocks whose hash says so. A change to a few
// subjects therefore changes only the parts and segments that hold their terms, and a later run
// writes only those; the rest keep their names, and so their files.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "files/output_file.h"
#include "publish/search_index.h"

namespace quorin {

// A subject's terms as the merge and the caches keep them: sorted, each term as the bytes it does not
// share with the one before, then its blocks.
std::string packedTerms(const SubjectSearch& search);

// Packed terms read back a term at a time. False at the end, or at bytes that are no packed terms
// (`damaged` then says so).
struct PackedTermReader {
    std::string_view rest;
    std::size_t left = 0;
    bool started = false;
    bool damaged = false;
    std::string term;
    std::vector<int> blocks;
};
bool nextPackedTerm(PackedTermReader& reader);

// One term's blocks across the site: each a subject's number and a block of it, in catalogue order,
// coded as they come (the step from the last subject, and the block when it is not the first).
// Past a shard's share of memory its longer runs of bytes go to a file of its own, unnamed, beside the
// site being written: what each term holds there (where, how long) comes before `bytes`.
struct TermPostings {
    std::string bytes;
    std::uint32_t count = 0;
    std::uint32_t lastSubject = 0;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> spilled;
};

// Terms looked up by their bytes where they lie, so that a term already known costs no copy.
struct TermHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view term) const { return std::hash<std::string_view>{}(term); }
};

struct TermShard {
    std::mutex lock;  // held by the one worker advancing it
    std::unordered_map<std::string, TermPostings, TermHash, std::equal_to<>> terms;
    std::size_t next = 0;  // the subject whose terms it takes next
    std::size_t held = 0;  // bytes of postings in memory
    std::size_t spillAt = 0;  // held past this, they go to the file
    int spillFd = -1;
    std::uint64_t spilledBytes = 0;
    bool spillFailed = false;  // then everything stays in memory
    TermShard() = default;
    TermShard(const TermShard&) = delete;
    TermShard& operator=(const TermShard&) = delete;
    ~TermShard();
};

struct TermIndex {
    std::size_t subjects = 0;
    std::vector<std::unique_ptr<TermShard>> shards;
    std::vector<std::vector<std::string>> waiting;  // each subject's terms for each shard, until taken
    std::unique_ptr<std::atomic<bool>[]> ready;
    std::unique_ptr<std::atomic<unsigned>[]> taken;  // shards that took each subject's terms: the last lets go of them
    std::atomic<std::size_t> rotation{0};
    int spillFolder = -1;  // where a shard's postings may go past its memory; -1: nowhere
    std::size_t heldPerShard = 1 << 20;  // each shard's memory for postings, about
};

// `spillFolder`, an open folder on the site's file system, takes what the shards hold past their memory
// (in files that vanish when closed), so that the index's memory does not grow with the archive.
void beginTermIndex(TermIndex& index, std::size_t subjects, unsigned shards, int spillFolder = -1);

// The terms of the subject numbered `subject` (its place in the catalogue): given once for every
// number, from any thread, in any order; a subject left out of the site gives "". False when the bytes
// are no packed terms (the subject then counts as giving none).
bool addSubjectTerms(TermIndex& index, std::size_t subject, std::string_view packed);

// Merges the terms that have come, in catalogue order, into every shard no other thread is merging
// now. True once every shard holds every subject's terms.
bool mergeTerms(TermIndex& index);

// The parts and segments of the index: every file's name, and those written now with their
// identities (the others the earlier site holds intact, `kept`).
struct IndexFiles {
    std::vector<std::string> names;
    std::vector<std::pair<std::string, FileIdentity>> written;
    std::string root;  // search-root.js, for the caller to write
};

// The terms parts and their segments, from a merged index, written by `jobs` threads at once; a file
// whose name `kept` holds is not written again. `blocks` counts the site's blocks: a site of one
// block has no terms (its search reads that block for any query).
[[nodiscard]] Status writeTermIndex(TermIndex& index, FolderOutput& output, const std::unordered_set<std::string>& kept,
                                          unsigned jobs, std::size_t subjects, std::int64_t blocks, IndexFiles& files);

}  // namespace quorin
