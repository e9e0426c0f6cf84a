#include "page_words.h"

#include <algorithm>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "index_words.h"

namespace cartulo::search {

namespace {

// The distinct words of letters only of `texts`, into `out`.
void distinct_words(std::initializer_list<std::string_view> texts, std::unordered_set<std::string>& out) {
    out.clear();
    for (std::string_view text : texts)
        each_index_word(text, [&](std::string_view folded, size_t, size_t) {
            if (!has_digit(folded)) out.emplace(folded);
        });
}

}  // namespace

void CountedWords::reset(WordCounts whole) {
    whole_ = std::move(whole);
    added_.clear();
}

void CountedWords::add(std::string_view word) {
    if (size_t at = whole_.find(word); at < whole_.size()) whole_.add_one(at);
    else ++added_[std::string(word)];
}

uint32_t CountedWords::count(std::string_view word) const {
    uint32_t count = 0;
    if (size_t at = whole_.find(word); at < whole_.size()) count = whole_.count(at);
    if (!added_.empty())
        if (auto more = added_.find(std::string(word)); more != added_.end()) count += more->second;
    return count;
}

Status PageWords::refresh(Connection& db) {
    if (read_ && !words_.outgrown()) {
        auto pages = db.prepare("SELECT rowid, ocr_text FROM document_pages WHERE rowid > ?1 ORDER BY rowid");
        if (!pages) return std::unexpected(pages.error());
        std::unordered_set<std::string> on_page;
        return pages->bind(1, last_rowid_).each([&](const Row& row) {
            last_rowid_ = std::max(last_rowid_, row.int64(0).value_or(last_rowid_));
            ++pages_;
            on_page.clear();
            each_index_word(row.text_or_empty(1), [&](std::string_view folded, size_t, size_t) { on_page.emplace(folded); });
            for (const std::string& word : on_page) words_.add(word);
        });
    }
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
        if (term && count)
            sorted.emplace_back(std::move(*term), static_cast<uint32_t>(std::clamp<int64_t>(*count, 0, UINT32_MAX)));
    });
    if (!read) return read;
    words_.reset(WordCounts(sorted));
    last_rowid_ = last_rowid;
    pages_ = static_cast<uint64_t>(std::max<int64_t>(pages, 0));
    read_ = true;
    return {};
}

Status FieldWords::refresh(Connection& db) {
    std::unordered_set<std::string> distinct;
    // The names are few: read whole each time.
    std::map<std::string, uint32_t> named;
    for (std::string_view names : {"SELECT name FROM contacts", "SELECT name FROM categories", "SELECT name FROM tags"}) {
        auto stmt = db.prepare(names);
        if (!stmt) return std::unexpected(stmt.error());
        auto read = stmt->each([&](const Row& row) {
            distinct_words({row.text_or_empty(0)}, distinct);
            for (const std::string& word : distinct) ++named[word];
        });
        if (!read) return read;
    }
    names_.reset(WordCounts({named.begin(), named.end()}));

    const bool whole = !read_ || words_.outgrown();
    auto documents = db.prepare(
        "SELECT rowid, filename, title, summary FROM documents WHERE rowid > ?1 ORDER BY rowid");
    if (!documents) return std::unexpected(documents.error());
    std::map<std::string, uint32_t> counted;
    int64_t last_rowid = whole ? INT64_MIN : last_rowid_;
    auto read = documents->bind(1, last_rowid).each([&](const Row& row) {
        last_rowid = std::max(last_rowid, row.int64(0).value_or(last_rowid));
        distinct_words({row.text_or_empty(1), row.text_or_empty(2), row.text_or_empty(3)}, distinct);
        for (const std::string& word : distinct) {
            if (whole) ++counted[word];
            else words_.add(word);
        }
    });
    if (!read) return read;
    if (whole) words_.reset(WordCounts({counted.begin(), counted.end()}));
    last_rowid_ = std::max<int64_t>(last_rowid, 0);
    read_ = true;
    return {};
}

}  // namespace cartulo::search
