#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "best_match_rank.h"
#include "index_words.h"
#include "cartulo/ocr.h"
#include "cartulo/search.h"
#include "leg.h"
#include "passage.h"
#include "query_terms.h"

namespace cartulo::search {

namespace {

// How much a word counts by where a document has it, beside a page's text (about 1 for a
// word once on a page of usual length).
constexpr double title_weight = 2.0, names_weight = 2.0, file_name_weight = 1.5, summary_weight = 1.2,
                 date_weight = 1.5;
// Query words weighed at most: the words each page holds are a bit each.
constexpr size_t max_words = 64;

double place_weight(uint8_t places) {
    double w = 0;
    if (places & in_title) w = std::max(w, title_weight);
    if (places & in_names) w = std::max(w, names_weight);
    if (places & in_file_name) w = std::max(w, file_name_weight);
    if (places & in_summary) w = std::max(w, summary_weight);
    return w;
}

// BM25's weight of a word held by `held` of `all`: rarer words weigh more, and none less than
// nothing.
double rarity(uint64_t held, uint64_t all) {
    const double n = static_cast<double>(all), h = static_cast<double>(std::min(held, all));
    return std::log(1.0 + (n - h + 0.5) / (h + 0.5));
}

// A document found, with how well the query matched it.
struct Found {
    double page_score = 0;  // of its best page
    int64_t page = 0;       // that page's row
    uint64_t matched = 0;   // the query words it holds, a bit each
    double fields = 0;      // what its fields add
    double total = 0;
};

// The words of the query's terms, each with the query word it stands for, for passages.
PassageWords passage_words(const std::vector<QueryWord>& words) {
    PassageWords out;
    for (size_t i = 0; i < words.size(); ++i)
        for (const WeightedTerm& t : words[i].terms)
            for (IndexWord& part : index_words(t.term)) {
                auto [at, fresh] = out.try_emplace(std::move(part.folded), PassageWord{i, t.weight});
                if (!fresh && at->second.weight < t.weight) at->second = {i, t.weight};
            }
    return out;
}

// The best page of each live document of the vault whose pages hold any of the terms, by
// document, into `found`.
Status find_by_pages(Query& query, const std::vector<QueryWord>& words, const PageWords& vocabulary,
                     const FieldIndex& fields, uint32_t vault, std::unordered_map<uint32_t, Found>& found) {
    BestMatchWeights weights;
    weights.words = words.size();
    std::string match;
    const uint64_t pages = std::max<uint64_t>(vocabulary.pages(), 1);
    for (size_t i = 0; i < words.size(); ++i)
        for (const WeightedTerm& t : words[i].terms) {
            // A phrase is as rare as its rarest word; a word no page holds is left out.
            uint64_t held = UINT64_MAX;
            for (IndexWord& part : index_words(t.term))
                held = std::min<uint64_t>(held, vocabulary.pages_with(part.folded));
            if (held == 0 || held == UINT64_MAX) continue;
            weights.word_of_phrase.push_back(i);
            weights.phrase_weight.push_back(t.weight * rarity(held, pages));
            if (!match.empty()) match += " OR ";
            match += fts_phrase(t.term);
        }
    if (match.empty()) return {};
    auto lengths = query.lengths();
    if (!lengths) return std::unexpected(lengths.error());
    weights.lengths = *lengths;

    auto ranks = query.db.prepare(
        "SELECT rowid, best_match_rank(document_fts, ?2) FROM document_fts WHERE document_fts MATCH ?1");
    if (!ranks) return std::unexpected(ranks.error());
    ranks->bind(1, "ocr_text : (" + match + ")");
    sqlite3_bind_pointer(ranks->handle(), 2, &weights, best_match_weights_type, nullptr);
    sqlite3_stmt* row = ranks->handle();
    return ranks->each([&](const Row&) {
        const int64_t page = sqlite3_column_int64(row, 0);
        const double score = sqlite3_column_double(row, 1);
        auto document = fields.document_of_page(page);
        if (!document) return;
        const FieldDocument& doc = fields.documents[*document];
        if (!doc.live || doc.vault != vault) return;
        Found& f = found[*document];
        // The better page, and of two as good the first, as the index yields them.
        if (score > f.page_score) f.page_score = score, f.page = page, f.matched = weights.matched;
    });
}

// Adds to `found` how well the fields and dates of the live documents of the vault match each
// query word.
void find_by_fields(const std::vector<QueryWord>& words, const FieldIndex& fields, uint32_t vault,
                    std::unordered_map<uint32_t, Found>& found) {
    const uint64_t all = std::max<size_t>(fields.documents.size(), 1);
    std::unordered_map<uint32_t, double> best;  // of the current word, by document
    for (size_t i = 0; i < words.size(); ++i) {
        best.clear();
        auto offer = [&](uint32_t document, double score) {
            const FieldDocument& doc = fields.documents[document];
            if (!doc.live || doc.vault != vault) return;
            double& b = best[document];
            b = std::max(b, score);
        };
        for (const WeightedTerm& t : words[i].terms) {
            auto postings = fields.postings(t.term);
            const double weight = t.weight * rarity(postings.size(), all);
            for (FieldPosting p : postings) offer(p.document(), weight * place_weight(p.places()));
        }
        if (words[i].year || words[i].month) {
            auto dated = [&](const FieldDocument& doc) {
                const auto imported_month = static_cast<int32_t>(doc.imported / 100'000'000);
                for (int32_t month : {doc.dated, imported_month}) {
                    if (words[i].year && month / 100 == words[i].year) return true;
                    if (words[i].month && month % 100 == words[i].month) return true;
                }
                return false;
            };
            const auto held = static_cast<uint64_t>(std::ranges::count_if(fields.documents, dated));
            const double weight = date_weight * rarity(held, all);
            for (uint32_t d = 0; d < fields.documents.size(); ++d)
                if (dated(fields.documents[d])) offer(d, weight);
        }
        for (const auto& [document, score] : best) {
            Found& f = found[document];
            f.fields += score;
            f.matched |= uint64_t{1} << i;
        }
    }
}

// The stretch of the document's best page, else of its title, summary or file name, that
// shows what matched.
Result<std::optional<Candidate>> shown(Connection& db, const FieldDocument& doc, const Found& f,
                                       const PassageWords& words, size_t query_words) {
    std::optional<Candidate> out;
    if (f.page) {
        auto page = db.prepare("SELECT doc_id, page_number, ocr_text FROM document_pages WHERE rowid = ?1");
        if (!page) return std::unexpected(page.error());
        auto read = page->bind(1, f.page).first_row([&](const Row& row) {
            auto doc_id = row.text(0);
            auto number = row.int32(1);
            auto text = row.text(2);
            if (doc_id && number && text)
                out = Candidate{std::move(*doc_id), passage(*text, words, query_words, search_snippet_bytes).text,
                                *number};
        });
        if (!read) return std::unexpected(read.error());
        return out;
    }
    auto fields = db.prepare("SELECT doc_id, title, summary, filename FROM documents WHERE rowid = ?1");
    if (!fields) return std::unexpected(fields.error());
    auto read = fields->bind(1, doc.rowid).first_row([&](const Row& row) {
        auto doc_id = row.text(0);
        if (!doc_id) return;
        Passage best;
        double best_weight = -1;
        for (int column = 1; column <= 3; ++column) {
            auto text = row.optional_text(column).value_or(std::nullopt);
            if (!text) continue;
            Passage p = passage(*text, words, query_words, search_snippet_bytes);
            double weight = 0;
            for (double w : p.matched) weight += w;
            if (weight > best_weight) best_weight = weight, best = std::move(p);
        }
        out = Candidate{std::move(*doc_id), std::move(best.text), 0};
    });
    if (!read) return std::unexpected(read.error());
    return out;
}

}  // namespace

// The live documents of the vault not found yet that hold any of the query's words that
// matter, or a form, near spelling or translation of one, on a page or in their fields, best
// match first (ties newest import first), each scoring its relevance mapped into (0, 1), with
// the passage that matched best. Every matching document is ranked, so the order does not
// depend on the places left.
Status best_match_leg(Query& query, double score, Hits& hits) {
    Connection& db = query.db;
    auto pages = query.cache.page_words(db);
    if (!pages) return std::unexpected(pages.error());
    auto fields = query.cache.field_index(db, query.keep);
    if (!fields) return std::unexpected(fields.error());
    const FieldIndex& index = **fields;
    auto vault = std::ranges::find(index.vaults, query.vault_id);
    if (vault == index.vaults.end()) return {};
    const auto vault_index = static_cast<uint32_t>(vault - index.vaults.begin());
    std::vector<QueryWord> words = query_words(query.text, Vocabulary{**pages, index}, query.cache.stemmers());
    if (words.size() > max_words) words.resize(max_words);
    if (words.empty()) return {};

    std::unordered_map<uint32_t, Found> found;
    if (auto paged = find_by_pages(query, words, **pages, index, vault_index, found); !paged) return paged;
    find_by_fields(words, index, vault_index, found);

    struct Ranked {
        double total;
        int64_t imported, rowid;
        uint32_t document;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(found.size());
    for (auto& [document, f] : found) {
        // More of the query's words rank higher, whatever their weights.
        const double coverage = static_cast<double>(std::popcount(f.matched)) / static_cast<double>(words.size());
        f.total = (f.page_score + f.fields) * (0.5 + 0.5 * coverage);
        const FieldDocument& doc = index.documents[document];
        if (f.total > 0) ranked.push_back({f.total, doc.imported, doc.rowid, document});
    }
    std::ranges::sort(ranked, [](const Ranked& a, const Ranked& b) {
        if (a.total != b.total) return a.total > b.total;
        if (a.imported != b.imported) return a.imported > b.imported;
        return a.rowid > b.rowid;
    });

    const PassageWords passage_of = passage_words(words);
    std::vector<Candidate> candidates;
    for (const Ranked& r : ranked) {
        if (candidates.size() >= hits.left()) break;
        auto candidate = shown(db, index.documents[r.document], found[r.document], passage_of, words.size());
        if (!candidate) return std::unexpected(candidate.error());
        if (!*candidate || hits.contains((*candidate)->doc_id)) continue;
        // Into (0, 1) and printed below 1.00: the hits of the legs before keep their places.
        (*candidate)->score = std::min(score, 0.01 + 0.98 * r.total / (r.total + 4.0));
        (*candidate)->rank = candidates.size();
        candidates.push_back(std::move(**candidate));
    }
    return hits.add_candidates(db, query.vault_id, std::move(candidates));
}

}  // namespace cartulo::search
