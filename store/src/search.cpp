#include "cartulo/search.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cartulo/embeddings.h"
#include "cartulo/ocr.h"
#include "cartulo/queries.h"
#include "cartulo/snippet.h"

namespace cartulo {
namespace {

// The columns search_result_from_row reads, then `more` columns, for the live documents of
// vault ?1, one row per document with its primary contact. `from` names the documents table.
std::string live_documents(std::string_view from, std::string_view more = "") {
    static const std::string columns = "SELECT " + projection<SearchResult>();
    std::string sql = columns;
    sql += more;
    sql += "\n";
    sql += from;
    sql += "\n";
    sql += primary_contact_join;
    sql += "\nWHERE d.deleted_at IS NULL AND d.vault_id = ?1\n";
    return sql;
}

// The metadata leg reads the vault in table order: walking an index on the vault visits the
// table's pages out of order, which costs more than reading them all when the pattern matches
// few documents. ?2 is the escaped pattern. Any linked contact's name matches, not only the
// primary one's; the documents of matching contacts are gathered once, from the contacts
// outward, when a document first needs them.
std::string metadata_statement() {
    return live_documents("FROM documents d NOT INDEXED") +
           "  AND (d.filename LIKE ?2 ESCAPE '\\' OR d.title LIKE ?2 ESCAPE '\\' OR d.summary LIKE ?2 ESCAPE '\\'\n"
           "       OR d.doc_id IN (SELECT dc.doc_id FROM contacts c CROSS JOIN document_contacts dc\n"
           "                       ON dc.contact_id = c.contact_id WHERE c.name LIKE ?2 ESCAPE '\\'))\n"
           "LIMIT ?3";
}

// The document lookup binds this many identifiers per statement at most, well inside
// SQLite's limit on parameters, so an unbounded search still finds its documents.
constexpr size_t lookup_batch = 500;

// A hit of the full-text or semantic leg, offered to its document.
struct Candidate {
    std::string doc_id;
    std::string text;
    int32_t page_number = 0;
    double score = 0;
};

// One candidate per document: the first offer, replaced only by a strictly better score.
// Documents keep the order of their first offer.
class CandidateTable {
public:
    void offer(Candidate c) {
        auto [at, fresh] = index_.try_emplace(c.doc_id, items_.size());
        if (fresh) items_.push_back(std::move(c));
        else if (c.score > items_[at->second].score) items_[at->second] = std::move(c);
    }
    std::vector<Candidate> take() && { return std::move(items_); }

private:
    std::vector<Candidate> items_;
    std::unordered_map<std::string, size_t> index_;
};

// With a model loaded, the chunks nearest to the query in meaning, nearest first. The score is
// the cosine similarity of the unit vectors, 1 - d²/2 for their distance d: at most 1, so below
// full-text and metadata hits. Any failure makes the leg contribute nothing.
std::vector<Candidate> semantic_leg(Connection& db, std::string_view query, uint64_t wanted) {
    auto loaded = is_model_loaded();
    if (!loaded || !*loaded) return {};
    auto vector = generate_embedding(query);
    if (!vector) return {};
    // An unbounded search asks for a negative k, which the index refuses.
    auto matches = vector_search(db, *vector, static_cast<int64_t>(wanted));
    if (!matches) return {};
    std::vector<Candidate> found;
    for (ChunkMatch& m : *matches)
        found.push_back({std::move(m.doc_id), std::move(m.chunk_text), m.page_number, 1.0 - m.distance * m.distance / 2.0});
    return found;
}

// The best-ranked page of each live document of the vault whose text matches the full-text
// query `match`, reading on past documents in `seen` until `wanted` others are found or the
// hits run out. Any failure makes the leg contribute nothing.
std::vector<Candidate> full_text_leg(Connection& db, const std::string& match, std::string_view vault_id,
                                     const std::unordered_set<std::string>& seen, uint64_t wanted, double score) {
    auto stmt = db.prepare(
        "SELECT dp.doc_id, dp.page_number, dp.ocr_text\n"
        "FROM document_fts fts\n"
        "JOIN document_pages dp ON fts.rowid = dp.rowid\n"
        "JOIN documents d ON dp.doc_id = d.doc_id\n"
        "WHERE document_fts MATCH ?1 AND d.deleted_at IS NULL AND d.vault_id = ?2\n"
        "ORDER BY rank");
    if (!stmt) return {};
    stmt->bind(1, match).bind(2, vault_id);

    std::vector<Candidate> found;
    std::unordered_set<std::string> found_ids;
    while (found.size() < wanted) {
        auto more = stmt->step();
        if (!more) return {};
        if (!*more) break;
        const Row row = stmt->row();
        auto doc_id = row.text(0);
        if (!doc_id) return {};
        if (seen.contains(*doc_id) || found_ids.contains(*doc_id)) continue;
        auto page = row.int32(1);
        auto text = row.text(2);
        if (!page || !text) return {};
        found_ids.insert(*doc_id);
        found.push_back({std::move(*doc_id), std::move(*text), *page, score});
    }
    return found;
}

// The document rows of those candidates that are live documents of the vault. A batch that
// cannot be prepared adds nothing; a stepping failure ends the lookup with the rows read so far.
std::unordered_map<std::string, SearchResult> look_up(Connection& db, std::string_view vault_id,
                                                      const std::vector<Candidate>& candidates) {
    std::unordered_map<std::string, SearchResult> rows;
    for (size_t first = 0; first < candidates.size(); first += lookup_batch) {
        size_t count = std::min(lookup_batch, candidates.size() - first);
        std::string sql = live_documents("FROM documents d");
        sql += "  AND d.doc_id IN (";
        for (size_t i = 0; i < count; ++i) {
            if (i) sql += ", ";
            sql += "?" + std::to_string(i + 2);
        }
        sql += ")";
        auto stmt = db.prepare(sql);
        if (!stmt) continue;
        stmt->bind(1, vault_id);
        for (size_t i = 0; i < count; ++i) stmt->bind(static_cast<int>(i + 2), candidates[first + i].doc_id);
        for (;;) {
            auto more = stmt->step();
            if (!more) return rows;
            if (!*more) break;
            if (auto hit = search_result_from_row(stmt->row())) rows.insert_or_assign(hit->doc_id, std::move(*hit));
        }
    }
    return rows;
}

// Scores that do not compare sort last, so the ordering stays a strict weak one.
double sort_key(double score) { return std::isnan(score) ? -std::numeric_limits<double>::infinity() : score; }

// Every word of the query (split at white space) as a quoted full-text string, so that no word
// acts as full-text syntax; empty for fewer than two words.
std::string all_words(std::string_view query) {
    std::vector<std::string_view> words;
    for (size_t at = 0; at < query.size();) {
        auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
        while (at < query.size() && space(query[at])) ++at;
        size_t end = at;
        while (end < query.size() && !space(query[end])) ++end;
        if (end > at) words.push_back(query.substr(at, end - at));
        at = end;
    }
    if (words.size() < 2) return {};
    std::string match;
    for (auto word : words) {
        if (!match.empty()) match += ' ';
        match += fts_phrase(word);
    }
    return match;
}

// The tag leg: live documents of the vault carrying a tag whose name matches `pattern`, in the
// order of the tag's name, each once, snippet "Tag: {name}" of its first matching tag, until
// the results hold `places`. Any failure ends the leg.
void add_tag_hits(Connection& db, const std::string& pattern, std::string_view vault_id, uint64_t places,
                  std::vector<SearchResult>& results, std::unordered_set<std::string>& seen) {
    auto stmt = db.prepare(live_documents("FROM tags t CROSS JOIN document_tags dt ON dt.tag_id = t.tag_id\n"
                                          "JOIN documents d ON d.doc_id = dt.doc_id",
                                          ", t.name") +
                           "  AND t.name LIKE ?2 ESCAPE '\\'\nORDER BY t.name");
    if (!stmt) return;
    stmt->bind(1, vault_id).bind(2, pattern);
    while (results.size() < places) {
        auto more = stmt->step();
        if (!more || !*more) return;
        auto hit = search_result_from_row(stmt->row());
        auto tag = stmt->row().text(13);
        if (!hit || !tag) return;
        if (!seen.insert(hit->doc_id).second) continue;
        hit->snippet = "Tag: " + *tag;
        hit->score = tag_score;
        results.push_back(std::move(*hit));
    }
}

// Adds the candidates, best score first, for the live documents of the vault, until the
// results hold `places`.
void add_candidates(Connection& db, std::string_view vault_id, std::vector<Candidate> candidates, uint64_t places,
                    std::vector<SearchResult>& results, std::unordered_set<std::string>& seen) {
    std::erase_if(candidates, [&](const Candidate& c) { return seen.contains(c.doc_id); });
    if (candidates.empty()) return;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return sort_key(a.score) > sort_key(b.score); });
    auto documents = look_up(db, vault_id, candidates);
    for (auto& c : candidates) {
        if (results.size() >= places) break;
        auto doc = documents.find(c.doc_id);
        if (doc == documents.end()) continue;
        SearchResult hit = std::move(doc->second);
        hit.snippet = truncate_snippet(c.text, search_snippet_bytes);
        hit.score = c.score;
        hit.page_number = c.page_number;
        seen.insert(hit.doc_id);
        results.push_back(std::move(hit));
    }
}

}  // namespace

Result<std::vector<SearchResult>> search_documents(Connection& db, std::string_view query,
                                                   std::string_view vault_id, int64_t limit) {
    auto stmt = db.prepare(metadata_statement());
    if (!stmt) return std::unexpected(stmt.error());
    const std::string pattern = "%" + escape_like(query) + "%";
    stmt->bind(1, vault_id).bind(2, pattern).bind(3, limit);

    std::vector<SearchResult> results;
    std::unordered_set<std::string> seen;
    for (;;) {
        auto more = stmt->step();
        if (!more || !*more) break;
        auto hit = search_result_from_row(stmt->row());
        if (!hit || !seen.insert(hit->doc_id).second) continue;
        // The title even when empty, else the summary.
        if (const auto& source = hit->title ? hit->title : hit->summary)
            hit->snippet = truncate_snippet(*source, search_snippet_bytes);
        hit->score = metadata_score;
        results.push_back(std::move(*hit));
    }

    // A negative limit reads as a huge unsigned one: no bound.
    const auto places = static_cast<uint64_t>(limit);
    if (places <= results.size()) return results;

    // A document found by both legs keeps the better candidate: the full-text one.
    CandidateTable table;
    for (auto& c : semantic_leg(db, query, places - results.size())) table.offer(std::move(c));
    for (auto& c : full_text_leg(db, fts_phrase(query), vault_id, seen, places - results.size(), full_text_score))
        table.offer(std::move(c));
    add_candidates(db, vault_id, std::move(table).take(), places, results, seen);

    // Places the legs above leave: documents by a tag's name, then pages holding every word.
    if (results.size() < places) add_tag_hits(db, pattern, vault_id, places, results, seen);
    if (auto match = all_words(query); !match.empty() && results.size() < places)
        add_candidates(db, vault_id, full_text_leg(db, match, vault_id, seen, places - results.size(), all_words_score),
                       places, results, seen);
    return results;
}

Result<Page<SearchResult>> search_documents(Connection& db, std::string_view query, std::string_view vault_id,
                                            Window window) {
    // The search for every place up to the window's end, and one more.
    const int64_t places = window.limit < 0 ? window.limit : saturating_add(window.offset, window.probe());
    auto results = search_documents(db, query, vault_id, places);
    if (!results) return std::unexpected(results.error());
    results->erase(results->begin(),
                   results->begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(results->size(), static_cast<uint64_t>(std::max<int64_t>(window.offset, 0)))));
    return page_of(std::move(*results), window.limit);
}

}  // namespace cartulo
