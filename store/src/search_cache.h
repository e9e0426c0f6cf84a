// What the search keeps between calls while the database is unchanged, so that a call costs
// about what its matches cost instead of a pass over every page and every document: the
// length of each full-text row, which ranking needs for every hit, and a signature of each
// document's file name, title and summary, which rules most documents out without reading them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cartulo/sqlite.h"

namespace cartulo {

// The pairs of adjacent ASCII characters of a folded text (fold_case_and_accents), hashed into
// 256 bits. Folding keeps every such pair of a text within any longer text that holds it, so a
// text whose signature lacks a bit of a word's signature cannot hold the word.
using TextSignature = std::array<uint64_t, 4>;
TextSignature signature_of_folded(std::string_view folded);
// Every bit of `part` is set in `whole`.
bool covers(const TextSignature& whole, const TextSignature& part);

// The token count of each row of the full-text index (all columns together), as its ranking
// reads it, by row identifier.
struct PageLengths {
    std::vector<int64_t> rowids;  // ascending
    std::vector<uint32_t> tokens;
    // The count of `rowid`; none when the index holds no size for it. Rows asked for in
    // ascending order are found in constant time: the search starts at the last one found.
    std::optional<uint32_t> find(int64_t rowid) const;
    mutable size_t hint = 0;
};

// The documents of every vault, in the trash or not, by row identifier, each with the
// signatures of its folded file name, title and summary together; a document with a field that
// is not valid UTF-8 has every bit set, as it may hold anything. They are read in row order as
// far as the legs need them: a search that finds its documents among the first rows reads no
// further.
class DocumentSignatures {
public:
    // Reads the next `count` documents, or all that are left when `count` is 0.
    Status read_more(Connection& db, size_t count = 0);
    // Every document is read.
    bool complete() const { return complete_; }

    std::vector<int64_t> rowids;  // ascending
    std::vector<TextSignature> signatures;

private:
    bool complete_ = false;
};

// Part of a store handle's Kept, which says whether what it holds may serve a call (`keep`) and
// empties it when the database changes. Each part is read when first asked for and kept; when
// it may not be kept (inside a write transaction) it is read for that call only. A caller
// reads a part and the rows it goes with in one snapshot (in_one_snapshot).
class SearchCache {
public:
    // Null when the full-text index ranks its rows otherwise than by the plain BM25 ranking
    // these lengths serve (a rank configured on the table) or keeps no sizes.
    Result<const PageLengths*> page_lengths(Connection& db, bool keep);
    // As far as they are read; the caller reads on.
    DocumentSignatures& document_signatures(bool keep);
    void forget();

private:
    bool pages_read_ = false;
    std::optional<PageLengths> pages_;  // none: the lengths do not serve this index's ranking
    DocumentSignatures documents_;
    // What a call inside a write transaction reads; refilled by each such call.
    std::optional<PageLengths> pages_once_;
    DocumentSignatures documents_once_;
};

}  // namespace cartulo
