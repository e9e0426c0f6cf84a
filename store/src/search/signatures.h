// Signatures of the documents' file names, titles and summaries, which rule most documents out
// of a leg that reads those fields without reading them, and the choice between testing the
// documents they leave one by one and scanning the table in order.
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

// The documents of every vault, in the trash or not, by row identifier, each with the
// signatures of its folded file name, title and summary together; a document with a field that
// is not valid UTF-8 has every bit set, as it may hold anything. They are read in row order as
// far as the legs need them: a search that finds its documents among the first rows reads no
// further.
class DocumentSignatures {
public:
    // Reads the next `count` documents.
    Status read_more(Connection& db, size_t count);
    // Every document is read.
    bool complete() const { return complete_; }

    std::vector<int64_t> rowids;  // ascending
    std::vector<TextSignature> signatures;

private:
    bool complete_ = false;
};

namespace search {

// The rows of the documents whose signature covers every one of `parts` (the empty signature
// stands for a word that signatures cannot judge), walked in row order and read as far as the
// walk goes. Testing a row by its identifier costs several times what a
// scan costs per row: once, past the first batch, the rows to test are more than one in
// `candidates_per_scan` of those walked, the walk gives way to a scan of the rows after the
// last one walked; when `parts` rule out nothing, the scan takes the whole table at once.
class CandidateWalk {
public:
    CandidateWalk(Connection& db, DocumentSignatures& documents, std::vector<TextSignature> parts);

    // The next row to test; none once the walk has ended, at the last document or where a
    // scan takes over.
    Result<std::optional<int64_t>> next();
    // Whether the rows after `after()` are left to a scan.
    bool scan_rest() const { return scan_rest_; }
    // The last row walked (INT64_MIN before the first).
    int64_t after() const;

private:
    static constexpr size_t batch = 4096;
    static constexpr size_t candidates_per_scan = 8;

    Connection& db_;
    DocumentSignatures& documents_;
    std::vector<TextSignature> parts_;
    size_t next_ = 0;  // in `documents_`
    size_t tested_ = 0;
    bool scan_rest_;
};

}  // namespace search

}  // namespace cartulo
