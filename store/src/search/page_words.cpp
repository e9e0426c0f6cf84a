#include "page_words.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "index_words.h"

namespace cartulo::search {

Status PageWords::refresh(Connection& db) {
    if (!read_ || added_.size() > words_.size() / 4) return read_whole(db);
    return read_added(db);
}

uint32_t PageWords::pages_with(std::string_view word) const {
    uint32_t count = 0;
    if (size_t at = words_.find(word); at < words_.size()) count = words_.count(at);
    if (!added_.empty())
        if (auto more = added_.find(std::string(word)); more != added_.end()) count += more->second;
    return count;
}

size_t PageWords::bytes() const { return words_.bytes() + added_.size() * 64; }

Status PageWords::read_whole(Connection& db) {
    // The vocabulary table lives in temp: nothing is written to the database file.
    if (auto made = db.execute(
            "CREATE VIRTUAL TABLE IF NOT EXISTS temp.cartulo_page_words USING fts5vocab(main, document_fts, col)");
        !made)
        return made;
    auto last = db.prepare("SELECT coalesce(max(rowid), 0), (SELECT count(*) FROM document_fts) FROM document_pages");
    if (!last) return std::unexpected(last.error());
    int64_t last_rowid = 0, pages = 0;
    if (auto read = last->first_row([&](const Row& row) {
            last_rowid = row.int64(0).value_or(0);
            pages = row.int64(1).value_or(0);
        });
        !read)
        return read;
    auto terms = db.prepare("SELECT term, doc FROM temp.cartulo_page_words WHERE col = 'ocr_text'");
    if (!terms) return std::unexpected(terms.error());
    std::vector<std::pair<std::string, uint32_t>> sorted;
    // The vocabulary yields its terms in the index's order, which is byte order.
    auto read = terms->each([&](const Row& row) {
        auto term = row.text(0);
        auto count = row.int64(1);
        if (term && count) sorted.emplace_back(std::move(*term), static_cast<uint32_t>(std::clamp<int64_t>(*count, 0, UINT32_MAX)));
    });
    if (!read) return read;
    words_ = WordCounts(sorted);
    added_.clear();
    last_rowid_ = last_rowid;
    pages_ = static_cast<uint64_t>(std::max<int64_t>(pages, 0));
    read_ = true;
    return {};
}

Status PageWords::read_added(Connection& db) {
    auto pages = db.prepare("SELECT rowid, ocr_text FROM document_pages WHERE rowid > ?1 ORDER BY rowid");
    if (!pages) return std::unexpected(pages.error());
    std::unordered_set<std::string> on_page;
    return pages->bind(1, last_rowid_).each([&](const Row& row) {
        last_rowid_ = std::max(last_rowid_, row.int64(0).value_or(last_rowid_));
        ++pages_;
        on_page.clear();
        for (IndexWord& w : index_words(row.text(1).value_or(std::string()))) on_page.insert(std::move(w.folded));
        for (const std::string& word : on_page) {
            if (size_t at = words_.find(word); at < words_.size()) words_.add_one(at);
            else ++added_[word];
        }
    });
}

}  // namespace cartulo::search
