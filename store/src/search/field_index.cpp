#include "field_index.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <utility>

#include "index_words.h"

namespace cartulo::search {

namespace {

// The digits of `text` up to `count` of them, read as one number; 0 where fewer are there.
int64_t leading_digits(std::string_view text, size_t count) {
    int64_t value = 0;
    size_t seen = 0;
    for (char c : text) {
        if (seen == count) break;
        if (std::isdigit(static_cast<unsigned char>(c))) value = value * 10 + (c - '0'), ++seen;
        else if (c != '-' && c != ':' && c != 'T' && c != ' ') break;
    }
    return seen == count ? value : 0;
}

}  // namespace

int32_t year_month_of(std::string_view text) {
    const auto value = static_cast<int32_t>(leading_digits(text, 6));
    const int32_t month = value % 100;
    return month >= 1 && month <= 12 && value / 100 >= 1000 ? value : 0;
}

std::optional<uint32_t> FieldIndex::document_of_row(int64_t rowid) const {
    auto at = std::ranges::lower_bound(documents, rowid, {}, &FieldDocument::rowid);
    if (at == documents.end() || at->rowid != rowid) return std::nullopt;
    return static_cast<uint32_t>(at - documents.begin());
}

std::optional<uint32_t> FieldIndex::document_of_page(int64_t page) const {
    auto at = std::ranges::lower_bound(page_rowids_, page);
    if (at == page_rowids_.end() || *at != page) return std::nullopt;
    return page_documents_[static_cast<size_t>(at - page_rowids_.begin())];
}

std::span<const FieldPosting> FieldIndex::postings(std::string_view word) const {
    const size_t at = words_.find(word);
    if (at == words_.size()) return {};
    return std::span(postings_).subspan(firsts_[at], firsts_[at + 1] - firsts_[at]);
}

size_t FieldIndex::bytes() const {
    return words_.bytes() + firsts_.capacity() * 4 + postings_.capacity() * sizeof(FieldPosting) +
           documents.capacity() * sizeof(FieldDocument) + page_rowids_.capacity() * 8 + page_documents_.capacity() * 4;
}

Status FieldIndex::build(Connection& db) {
    documents.clear();
    vaults.clear();
    // Looked up by view: most words of a field are there already.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, uint32_t> vault_ids;
    std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> word_ids;
    std::vector<std::string> word_list;
    // (word, document, places) as found; sorted and merged below.
    struct Found {
        uint32_t word, document;
        uint8_t places;
    };
    std::vector<Found> found;
    auto add_words = [&](std::string_view text, uint32_t document, uint8_t place) {
        each_index_word(text, [&](std::string_view folded, size_t, size_t) {
            auto at = word_ids.find(folded);
            if (at == word_ids.end()) {
                at = word_ids.emplace(std::string(folded), static_cast<uint32_t>(word_list.size())).first;
                word_list.push_back(at->first);
            }
            found.push_back({at->second, document, place});
        });
    };

    auto docs = db.prepare(
        "SELECT d.rowid, d.vault_id, d.deleted_at IS NULL, d.imported_at, coalesce(d.document_date, d.created_at),\n"
        "       d.filename, d.title, d.summary, c.name\n"
        "FROM documents d LEFT JOIN categories c ON c.category_id = d.category_id\n"
        "ORDER BY d.rowid");
    if (!docs) return std::unexpected(docs.error());
    auto read = docs->each([&](const Row& row) {
        auto rowid = row.int64(0);
        auto vault = row.text(1);
        if (!rowid || !vault) return;
        auto [at, fresh] = vault_ids.try_emplace(*vault, static_cast<uint32_t>(vaults.size()));
        if (fresh) vaults.push_back(*vault);
        const auto document = static_cast<uint32_t>(documents.size());
        const std::string imported = row.text(3).value_or(std::string());
        documents.push_back({*rowid, at->second, row.boolean(2).value_or(false), leading_digits(imported, 14),
                             year_month_of(row.text(4).value_or(std::string()))});
        auto field = [&](int column) { return row.optional_text(column).value_or(std::nullopt).value_or(std::string()); };
        add_words(field(5), document, in_file_name);
        add_words(field(6), document, in_title);
        add_words(field(7), document, in_summary);
        add_words(field(8), document, in_names);
    });
    if (!read) return read;

    // The names of the tags and contacts linked to each document.
    for (std::string_view links : {
             "SELECT d.rowid, t.name FROM document_tags l JOIN tags t ON t.tag_id = l.tag_id\n"
             "JOIN documents d ON d.doc_id = l.doc_id",
             "SELECT d.rowid, c.name FROM document_contacts l JOIN contacts c ON c.contact_id = l.contact_id\n"
             "JOIN documents d ON d.doc_id = l.doc_id"}) {
        auto names = db.prepare(links);
        if (!names) return std::unexpected(names.error());
        auto linked = names->each([&](const Row& row) {
            auto rowid = row.int64(0);
            auto name = row.text(1);
            if (!rowid || !name) return;
            if (auto document = document_of_row(*rowid)) add_words(*name, *document, in_names);
        });
        if (!linked) return linked;
    }

    // The document of each page.
    page_rowids_.clear();
    page_documents_.clear();
    auto pages = db.prepare(
        "SELECT dp.rowid, d.rowid FROM document_pages dp JOIN documents d ON d.doc_id = dp.doc_id ORDER BY dp.rowid");
    if (!pages) return std::unexpected(pages.error());
    auto paged = pages->each([&](const Row& row) {
        auto page = row.int64(0);
        auto rowid = row.int64(1);
        if (!page || !rowid) return;
        if (auto document = document_of_row(*rowid)) {
            page_rowids_.push_back(*page);
            page_documents_.push_back(*document);
        }
    });
    if (!paged) return paged;

    // Words in byte order; the finds placed by word (a counting sort: they are many), then each
    // word's documents in order, once each with all its places.
    std::vector<uint32_t> order(word_list.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::ranges::sort(order, [&](uint32_t a, uint32_t b) { return word_list[a] < word_list[b]; });
    std::vector<uint32_t> rank(word_list.size());
    for (uint32_t i = 0; i < order.size(); ++i) rank[order[i]] = i;
    std::vector<uint32_t> starts(word_list.size() + 1, 0);
    for (const Found& f : found) ++starts[rank[f.word] + 1];
    for (size_t w = 0; w < word_list.size(); ++w) starts[w + 1] += starts[w];
    std::vector<uint32_t> placed(found.size());
    {
        std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
        for (const Found& f : found) placed[next[rank[f.word]]++] = f.document << 4 | f.places;
    }
    found = {};
    postings_.clear();
    postings_.reserve(placed.size());
    firsts_.assign(word_list.size() + 1, 0);
    std::vector<std::pair<std::string, uint32_t>> counted;
    counted.reserve(word_list.size());
    for (size_t w = 0; w < word_list.size(); ++w) {
        auto bucket = std::span(placed).subspan(starts[w], starts[w + 1] - starts[w]);
        std::ranges::sort(bucket);
        firsts_[w] = static_cast<uint32_t>(postings_.size());
        for (uint32_t p : bucket) {
            if (postings_.size() > firsts_[w] && postings_.back().document() == p >> 4) postings_.back().packed |= p & 0xf;
            else postings_.push_back({p});
        }
        counted.emplace_back(std::move(word_list[order[w]]), static_cast<uint32_t>(postings_.size() - firsts_[w]));
    }
    firsts_[word_list.size()] = static_cast<uint32_t>(postings_.size());
    words_ = WordCounts(counted);
    postings_.shrink_to_fit();
    built_ = true;
    return {};
}

}  // namespace cartulo::search
