// The words of the vault, each with the number of pages or documents that hold it: those of the
// recognised pages, as the full-text index holds them (read whole through the index's
// vocabulary, an fts5vocab table in the connection's temp schema, so that the database file
// gains nothing), and those of the documents' file names, titles, summaries and names. They
// serve to find a query word's other forms, near spellings and longer compounds, and to weigh
// the words of the pages; whether a page or document holds a word is always asked of the
// database itself, so words not here yet are still found as written. Read whole the first time
// and again once the words added since outgrow a quarter of those; else topped up with the rows
// added since the last call (by row identifier). Rows taken away or changed in place count until
// the next whole read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cartulo/sqlite.h"
#include "word_counts.h"

namespace cartulo::search {

// Words read whole, and those added since.
class CountedWords {
public:
    void reset(WordCounts whole);
    // One more holder of `word`.
    void add(std::string_view word);
    uint32_t count(std::string_view word) const;
    const WordCounts& whole() const { return whole_; }
    const std::unordered_map<std::string, uint32_t>& added() const { return added_; }
    bool outgrown() const { return added_.size() > whole_.size() / 4; }

private:
    WordCounts whole_;
    std::unordered_map<std::string, uint32_t> added_;
};

class PageWords {
public:
    Status refresh(Connection& db);
    const CountedWords& words() const { return words_; }
    // The pages read.
    uint64_t pages() const { return pages_; }

private:
    bool read_ = false;
    CountedWords words_;
    int64_t last_rowid_ = 0;
    uint64_t pages_ = 0;
};

// The words of letters only: those with digits (amounts, dates, numbers) are matched as written.
class FieldWords {
public:
    Status refresh(Connection& db);
    const CountedWords& words() const { return words_; }
    const CountedWords& names() const { return names_; }

private:
    bool read_ = false;
    CountedWords words_;  // of file names, titles and summaries, by document
    CountedWords names_;  // of contacts, categories and tags, by name; read whole each time
    int64_t last_rowid_ = 0;
};

}  // namespace cartulo::search
