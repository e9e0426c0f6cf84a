// The words of every document's fields, by word: its file name, title and summary, the names
// of its category, tags and contacts, and its dates; and the document of each page. Read in
// one pass and kept while the database is unchanged, so that a search for any of a query's
// words ranks every document it finds without reading one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cartulo/sqlite.h"
#include "word_counts.h"

namespace cartulo::search {

// Where in a document a word stands; a document's posting for a word sets every place it has it.
enum FieldPlace : uint8_t {
    in_title = 1,
    in_names = 2,  // of its category, tags or contacts
    in_file_name = 4,
    in_summary = 8,
};

struct FieldDocument {
    int64_t rowid = 0;
    uint32_t vault = 0;  // in FieldIndex::vaults
    bool live = false;   // outside the trash
    int64_t imported = 0;  // the import time's digits, YYYYMMDDhhmmss; 0 where it does not read
    int32_t dated = 0;     // the document's date (else its creation), YYYYMM; 0 where none reads
};

// One document with a word and the places it has it, in four bytes.
struct FieldPosting {
    uint32_t packed;
    uint32_t document() const { return packed >> 4; }  // in FieldIndex::documents
    uint8_t places() const { return static_cast<uint8_t>(packed & 0xf); }
};

class FieldIndex {
public:
    Status build(Connection& db);
    bool built() const { return built_; }

    // The documents in row order.
    std::vector<FieldDocument> documents;
    std::vector<std::string> vaults;

    // The document of the page with row identifier `page`; none when no document has it.
    std::optional<uint32_t> document_of_page(int64_t page) const;
    // The place of the document with row identifier `rowid`.
    std::optional<uint32_t> document_of_row(int64_t rowid) const;

    // The documents with `word`, in row order.
    std::span<const FieldPosting> postings(std::string_view word) const;
    // Each word with the number of documents that have it.
    const WordCounts& words() const { return words_; }
    size_t bytes() const;

private:
    bool built_ = false;
    WordCounts words_;
    std::vector<uint32_t> firsts_;  // of each word's postings, and one past the last
    std::vector<FieldPosting> postings_;
    std::vector<int64_t> page_rowids_;  // ascending
    std::vector<uint32_t> page_documents_;
};

// YYYYMM of an ISO date or time at the start of `text`; 0 where it does not read as one.
int32_t year_month_of(std::string_view text);

}  // namespace cartulo::search
