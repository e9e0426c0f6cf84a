// Signatures of the documents' file names, titles and summaries, which rule most documents out
// of a leg that reads those fields without reading them, and the choice between testing the
// documents they leave one by one and reading the whole table in order.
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
    // Reads the next `count` documents, or all that are left when `count` is 0.
    Status read_more(Connection& db, size_t count = 0);
    // Every document is read.
    bool complete() const { return complete_; }

    std::vector<int64_t> rowids;  // ascending
    std::vector<TextSignature> signatures;

private:
    bool complete_ = false;
};

namespace search {

// Testing a row by its identifier costs several times what a scan costs per row: once the
// documents to test are more than this share of those walked, a scan is cheaper.
inline constexpr size_t candidates_per_scan = 8;

// The rows of the documents whose signature covers every one of `parts`, in ascending order;
// none when they would be more than a scan's worth, or `parts` rule out nothing.
std::optional<std::vector<int64_t>> candidate_rows(const DocumentSignatures& documents,
                                                   const std::vector<TextSignature>& parts);

}  // namespace search

}  // namespace cartulo
