// The words of the recognised pages, each with the number of pages that hold it, as the
// full-text index holds them: read whole through the index's vocabulary (an fts5vocab table in
// the connection's temp schema, so the database file gains nothing), then topped up with the
// words of the pages added since. They serve to find a query word's other forms and near
// spellings; whether a page holds a word is always asked of the index itself, so words that
// are not here yet are still found as written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cartulo/sqlite.h"
#include "word_counts.h"

namespace cartulo::search {

class PageWords {
public:
    // Up to date with the pages added to the database: read whole the first time, and again once
    // the words added since outgrow a quarter of those read whole; else topped up with the pages
    // added since the last call (by row identifier). Pages taken away or changed in place count
    // until the next whole read: the counts serve to weigh words, not to find pages.
    Status refresh(Connection& db);

    // The pages that hold `word`.
    uint32_t pages_with(std::string_view word) const;
    // The pages read.
    uint64_t pages() const { return pages_; }
    const WordCounts& words() const { return words_; }
    // The words of pages added since the whole read that it does not hold.
    const std::unordered_map<std::string, uint32_t>& added() const { return added_; }
    size_t bytes() const;

private:
    Status read_whole(Connection& db);
    Status read_added(Connection& db);

    bool read_ = false;
    WordCounts words_;
    std::unordered_map<std::string, uint32_t> added_;
    int64_t last_rowid_ = 0;  // of the pages read
    uint64_t pages_ = 0;
};

}  // namespace cartulo::search
