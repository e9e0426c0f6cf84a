#include "cartulo/search.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cartulo/embeddings.h"
#include "cartulo/fold.h"
#include "cartulo/ocr.h"
#include "cartulo/queries.h"
#include "cartulo/snippet.h"
#include "kept.h"
#include "page_rank.h"

namespace cartulo {
namespace {

// The columns search_result_from_row reads, then `more` columns, for the live documents of
// vault ?1, one row per document with its primary contact. `from` names the documents table,
// which every leg reaches by identifier or in table order: the unary + keeps the planner off
// the indexes on the vault and the trash column, which without statistics it takes for
// narrow and which hold every document.
std::string live_documents(std::string_view from, std::string_view more = "") {
    static const std::string columns = "SELECT " + projection<SearchResult>();
    std::string sql = columns;
    sql += more;
    sql += "\n";
    sql += from;
    sql += "\n";
    sql += primary_contact_join;
    sql += "\nWHERE +d.deleted_at IS NULL AND +d.vault_id = ?1\n";
    return sql;
}

// The metadata leg's statement: the live documents of the vault in table order (a rowid
// table's scan), ?2 the escaped pattern. Any linked contact's name matches, not only the
// primary one's; the documents of matching contacts are gathered once, from the contacts
// outward, when a document first needs them. It reads the whole table, at most ?3 rows:
// walking an index on the vault visits the table's pages out of order, which costs more than
// reading them all when the pattern matches few documents; it starts after row ?4. With
// `one_row`, for when no contact's name matches, it tests the document of row ?3 by its own
// fields only.
std::string metadata_statement(bool one_row) {
    return live_documents(one_row ? "FROM documents d" : "FROM documents d NOT INDEXED") +
           "  AND (d.filename LIKE ?2 ESCAPE '\\' OR d.title LIKE ?2 ESCAPE '\\' OR d.summary LIKE ?2 ESCAPE '\\'" +
           (one_row ? ")\n  AND d.rowid = ?3"
                    : "\n       OR d.doc_id IN (SELECT dc.doc_id FROM contacts c CROSS JOIN document_contacts dc\n"
                      "                       ON dc.contact_id = c.contact_id WHERE c.name LIKE ?2 ESCAPE '\\'))\n"
                      "  AND d.rowid > ?4\nLIMIT ?3");
}

// Reading the documents a signature cannot rule out one by one costs more than reading the
// whole table in order once they are more than this share of it.
constexpr size_t candidates_per_scan = 8;

// The rows of the documents whose signature covers every one of `parts`, in ascending order;
// none when they would be more than a scan's worth, or `parts` rule out nothing.
std::optional<std::vector<int64_t>> candidate_rows(const DocumentSignatures& documents,
                                                   const std::vector<TextSignature>& parts) {
    if (std::ranges::all_of(parts, [](const TextSignature& p) { return p == TextSignature{}; })) return std::nullopt;
    std::vector<int64_t> rows;
    const size_t most = documents.rowids.size() / candidates_per_scan;
    for (size_t i = 0; i < documents.rowids.size(); ++i) {
        if (!std::ranges::all_of(parts, [&](const TextSignature& p) { return covers(documents.signatures[i], p); }))
            continue;
        if (rows.size() == most) return std::nullopt;
        rows.push_back(documents.rowids[i]);
    }
    return rows;
}

// Whether a contact's name matches the LIKE pattern: its documents match whatever their own
// fields hold, which their signatures do not tell.
Result<bool> any_contact_matches(Connection& db, const std::string& pattern) {
    auto stmt = db.prepare("SELECT EXISTS (SELECT 1 FROM contacts WHERE name LIKE ?1 ESCAPE '\\')");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, pattern);
    return stmt->first([](const Row& row) { return row.boolean(0); });
}

// The document lookup binds this many identifiers per statement at most, well inside
// SQLite's limit on parameters, so an unbounded search still finds its documents.
constexpr size_t lookup_batch = 500;

// A hit of the full-text or semantic leg, offered to its document; `rank` is its place in its
// own leg's answer.
struct Candidate {
    std::string doc_id;
    std::string text;
    int32_t page_number = 0;
    double score = 0;
    size_t rank = 0;
};

// One candidate per document: the first offer, replaced only by a strictly better score.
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
        found.push_back({std::move(m.doc_id), std::move(m.chunk_text), m.page_number,
                         1.0 - m.distance * m.distance / 2.0, found.size()});
    return found;
}

// The best-ranked page of each live document of the vault whose text matches the full-text
// query `match`, reading on past documents in `seen` until `wanted` others are found or the
// hits run out. A row whose columns do not read makes the leg contribute nothing. With the
// page lengths kept, every hit is ranked here from them (page_rank, which orders as the
// index's own ranking does, ties by row) and only the pages kept are read; else the index
// ranks them itself, reading each hit's length from its size table.
Result<std::vector<Candidate>> full_text_leg(Connection& db, const PageLengths* lengths, const std::string& match,
                                             std::string_view vault_id, const std::unordered_set<std::string>& seen,
                                             uint64_t wanted, double score) {
    std::vector<Candidate> found;
    std::unordered_set<std::string> found_ids;
    // Takes the page of a hit row (doc_id, page_number, ocr_text); false when it does not read.
    auto take = [&](const Row& row) {
        auto doc_id = row.text(0);
        if (!doc_id) return false;
        if (seen.contains(*doc_id) || found_ids.contains(*doc_id)) return true;
        auto page = row.int32(1);
        auto text = row.text(2);
        if (!page || !text) return false;
        found_ids.insert(*doc_id);
        found.push_back({std::move(*doc_id), std::move(*text), *page, score, found.size()});
        return true;
    };

    if (!lengths) {
        auto stmt = db.prepare(
            "SELECT dp.doc_id, dp.page_number, dp.ocr_text\n"
            "FROM document_fts fts\n"
            "JOIN document_pages dp ON fts.rowid = dp.rowid\n"
            "JOIN documents d ON dp.doc_id = d.doc_id\n"
            "WHERE document_fts MATCH ?1 AND d.deleted_at IS NULL AND d.vault_id = ?2\n"
            "ORDER BY rank");
        if (!stmt) return std::unexpected(stmt.error());
        stmt->bind(1, match).bind(2, vault_id);
        while (found.size() < wanted) {
            auto more = stmt->step();
            if (!more) return std::unexpected(more.error());
            if (!*more) break;
            if (!take(stmt->row())) return std::vector<Candidate>{};
        }
        return found;
    }

    auto hits = db.prepare("SELECT rowid, page_rank(document_fts, ?2) FROM document_fts WHERE document_fts MATCH ?1");
    if (!hits) return std::unexpected(hits.error());
    hits->bind(1, match);
    sqlite3_bind_pointer(hits->handle(), 2, const_cast<PageLengths*>(lengths), page_lengths_type, nullptr);
    struct Hit {
        double rank;
        int64_t rowid;
    };
    std::vector<Hit> ranked;
    for (;;) {
        auto more = hits->step();
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        ranked.push_back({sqlite3_column_double(hits->handle(), 1), sqlite3_column_int64(hits->handle(), 0)});
    }
    // The hits come in row order; the index's ranking keeps that order among equal ranks.
    std::ranges::stable_sort(ranked, {}, &Hit::rank);
    auto page = db.prepare(
        "SELECT dp.doc_id, dp.page_number, dp.ocr_text\n"
        "FROM document_pages dp JOIN documents d ON dp.doc_id = d.doc_id\n"
        "WHERE dp.rowid = ?1 AND +d.deleted_at IS NULL AND +d.vault_id = ?2");
    if (!page) return std::unexpected(page.error());
    page->bind(2, vault_id);
    for (size_t i = 0; i < ranked.size() && found.size() < wanted; ++i) {
        page->reset();
        page->bind(1, ranked[i].rowid);
        auto more = page->step();
        if (!more) return std::unexpected(more.error());
        if (*more && !take(page->row())) return std::vector<Candidate>{};
    }
    page->reset();
    return found;
}

// The document rows of those of `doc_ids` that are live documents of the vault. A row whose
// columns do not read is left out.
Result<std::unordered_map<std::string, SearchResult>> look_up(Connection& db, std::string_view vault_id,
                                                              std::span<const std::string> doc_ids) {
    std::unordered_map<std::string, SearchResult> rows;
    for (size_t first = 0; first < doc_ids.size(); first += lookup_batch) {
        size_t count = std::min(lookup_batch, doc_ids.size() - first);
        std::string sql = live_documents("FROM documents d");
        sql += "  AND d.doc_id IN (";
        for (size_t i = 0; i < count; ++i) {
            if (i) sql += ", ";
            sql += "?" + std::to_string(i + 2);
        }
        sql += ")";
        auto stmt = db.prepare(sql);
        if (!stmt) return std::unexpected(stmt.error());
        stmt->bind(1, vault_id);
        for (size_t i = 0; i < count; ++i) stmt->bind(static_cast<int>(i + 2), doc_ids[first + i]);
        for (;;) {
            auto more = stmt->step();
            if (!more) return std::unexpected(more.error());
            if (!*more) break;
            if (auto hit = search_result_from_row(stmt->row())) rows.insert_or_assign(hit->doc_id, std::move(*hit));
        }
    }
    return rows;
}

// Scores that do not compare sort last, so the ordering stays a strict weak one.
double sort_key(double score) { return std::isnan(score) ? -std::numeric_limits<double>::infinity() : score; }

// The title even when empty, else the summary.
std::string metadata_snippet(const SearchResult& hit) {
    const auto& source = hit.title ? hit.title : hit.summary;
    return source ? truncate_snippet(*source, search_snippet_bytes) : std::string();
}

// The words of the query, split at white space.
std::vector<std::string_view> words_of(std::string_view query) {
    std::vector<std::string_view> words;
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    for (size_t at = 0; at < query.size();) {
        while (at < query.size() && space(query[at])) ++at;
        size_t end = at;
        while (end < query.size() && !space(query[end])) ++end;
        if (end > at) words.push_back(query.substr(at, end - at));
        at = end;
    }
    return words;
}

// Characters, not bytes: UTF-8 continuation bytes do not count.
size_t characters(std::string_view word) {
    return static_cast<size_t>(std::ranges::count_if(word, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Words this short stand only for themselves: as prefixes they would match too much.
constexpr size_t shortest_prefix = 4;

}  // namespace

std::string every_word_match(std::string_view query) {
    const auto words = words_of(query);
    if (words.empty() || (words.size() == 1 && characters(words[0]) < shortest_prefix)) return {};
    std::string match;
    for (auto word : words) {
        if (!match.empty()) match += ' ';
        match += fts_phrase(word);
        if (characters(word) >= shortest_prefix) match += '*';
    }
    return match;
}

namespace {

// The tag leg: live documents of the vault carrying a tag whose name matches `pattern`, in the
// order of the tag's name, each once, snippet "Tag: {name}" of its first matching tag, until
// the results hold `places`. A row whose columns do not read ends the leg.
Status add_tag_hits(Connection& db, const std::string& pattern, std::string_view vault_id, uint64_t places,
                    std::vector<SearchResult>& results, std::unordered_set<std::string>& seen) {
    auto stmt = db.prepare(live_documents("FROM tags t CROSS JOIN document_tags dt ON dt.tag_id = t.tag_id\n"
                                          "JOIN documents d ON d.doc_id = dt.doc_id",
                                          ", t.name") +
                           "  AND t.name LIKE ?2 ESCAPE '\\'\nORDER BY t.name, dt.doc_id");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, vault_id).bind(2, pattern);
    while (results.size() < places) {
        auto more = stmt->step();
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        auto hit = search_result_from_row(stmt->row());
        auto tag = stmt->row().text(13);
        if (!hit || !tag) break;
        if (!seen.insert(hit->doc_id).second) continue;
        hit->snippet = "Tag: " + *tag;
        hit->score = tag_score;
        results.push_back(std::move(*hit));
    }
    return {};
}

// The identifiers the statement's first column yields, into `out`.
Status collect_ids(Statement& stmt, std::unordered_set<std::string>& out) {
    for (;;) {
        auto more = stmt.step();
        if (!more) return std::unexpected(more.error());
        if (!*more) return {};
        if (auto id = stmt.row().text(0)) out.insert(std::move(*id));
    }
}

// Per folded query word, the documents linked to a contact, filed in a category or carrying a
// tag whose folded name contains it. The names are few; their links are read through the
// indexes on the named side.
Result<std::vector<std::unordered_set<std::string>>> documents_by_name(Connection& db,
                                                                       const std::vector<std::string>& words) {
    struct Names { std::string_view names, links; };
    static constexpr Names sources[] = {
        {"SELECT contact_id, name FROM contacts", "SELECT doc_id FROM document_contacts WHERE contact_id = ?1"},
        {"SELECT category_id, name FROM categories", "SELECT doc_id FROM documents WHERE category_id = ?1"},
        {"SELECT tag_id, name FROM tags", "SELECT doc_id FROM document_tags WHERE tag_id = ?1"},
    };
    std::vector<std::unordered_set<std::string>> named(words.size());
    for (const Names& source : sources) {
        auto names = db.prepare(source.names);
        if (!names) return std::unexpected(names.error());
        auto links = db.prepare(source.links);
        if (!links) return std::unexpected(links.error());
        for (;;) {
            auto more = names->step();
            if (!more) return std::unexpected(more.error());
            if (!*more) break;
            auto id = names->row().text(0);
            auto name = names->row().text(1);
            if (!id || !name) continue;
            const std::string folded = fold_case_and_accents(*name);
            for (size_t w = 0; w < words.size(); ++w) {
                if (folded.find(words[w]) == std::string::npos) continue;
                links->reset();
                links->bind(1, *id);
                if (auto done = collect_ids(*links, named[w]); !done) return std::unexpected(done.error());
            }
        }
    }
    return named;
}

// A text column, NULL or unreadable as the empty text.
std::string text_or_empty(const Row& row, int column) {
    return row.optional_text(column).value_or(std::nullopt).value_or(std::string());
}

// The fields leg: live documents of the vault, not in `seen`, in which every word of the query
// occurs, ignoring case and accents, in the file name, the title, the summary, or the name of a
// linked contact, of the category or of a tag; newest import first, until the results hold
// `places`. Snippet as the metadata leg makes it. The documents whose signatures rule a word
// out, unless a name holds it, are not read.
Status add_field_hits(Connection& db, DocumentSignatures& signatures, std::string_view query,
                      std::string_view vault_id, uint64_t places, std::vector<SearchResult>& results,
                      std::unordered_set<std::string>& seen) {
    std::vector<std::string> words;
    for (auto word : words_of(query)) words.push_back(fold_case_and_accents(word));
    if (words.empty()) return {};
    auto named = documents_by_name(db, words);
    if (!named) return std::unexpected(named.error());
    std::vector<TextSignature> parts;
    for (size_t w = 0; w < words.size(); ++w)
        parts.push_back((*named)[w].empty() ? signature_of_folded(words[w]) : TextSignature{});
    if (auto read = signatures.read_more(db); !read) return read;
    const auto rows = candidate_rows(signatures, parts);

    // The candidates one by one, or every live document once, in table order; only the
    // matches are sorted.
    constexpr std::string_view columns = "SELECT d.doc_id, d.imported_at, d.rowid, d.filename, d.title, d.summary";
    auto stmt = db.prepare(std::string(columns) +
                           (rows ? " FROM documents d\nWHERE d.rowid = ?2 AND +d.deleted_at IS NULL AND +d.vault_id = ?1"
                                 : " FROM documents d NOT INDEXED\nWHERE d.deleted_at IS NULL AND d.vault_id = ?1"));
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, vault_id);
    struct Match {
        std::string imported_at;
        int64_t rowid;
        std::string doc_id;
    };
    std::vector<Match> matches;
    std::array<std::string, 3> fields;
    auto test = [&](const Row& row) {
        auto doc_id = row.text(0);
        if (!doc_id || seen.contains(*doc_id)) return;
        for (int i = 0; i < 3; ++i) fields[i] = fold_case_and_accents(text_or_empty(row, 3 + i));
        auto in_fields = [&](const std::string& word) {
            return std::ranges::any_of(fields, [&](const std::string& f) { return f.find(word) != std::string::npos; });
        };
        bool all = true;
        for (size_t w = 0; all && w < words.size(); ++w) all = (*named)[w].contains(*doc_id) || in_fields(words[w]);
        if (all) matches.push_back({text_or_empty(row, 1), row.int64(2).value_or(0), std::move(*doc_id)});
    };
    for (size_t next = 0; !rows || next < rows->size(); ++next) {
        if (rows) {
            stmt->reset();
            stmt->bind(2, (*rows)[next]);
        }
        auto more = stmt->step();
        if (!more) return std::unexpected(more.error());
        if (*more) test(stmt->row());
        else if (!rows) break;
    }
    stmt->reset();
    // Newest import first; equal times by row, as the listing orders them.
    std::ranges::sort(matches, [](const Match& a, const Match& b) {
        return a.imported_at != b.imported_at ? a.imported_at > b.imported_at : a.rowid > b.rowid;
    });
    if (matches.size() > places - results.size()) matches.resize(places - results.size());
    std::vector<std::string> ids;
    for (Match& m : matches) ids.push_back(std::move(m.doc_id));
    auto documents = look_up(db, vault_id, ids);
    if (!documents) return std::unexpected(documents.error());
    for (const std::string& id : ids) {
        auto doc = documents->find(id);
        if (doc == documents->end()) continue;
        SearchResult hit = std::move(doc->second);
        hit.snippet = metadata_snippet(hit);
        hit.score = fields_score;
        hit.page_number = 0;
        seen.insert(hit.doc_id);
        results.push_back(std::move(hit));
    }
    return {};
}

// Adds the candidates, best score first and equal scores in their leg's order, for the live
// documents of the vault, until the results hold `places`. That order does not depend on how
// many places are asked for, so a longer search begins with the shorter one's results.
Status add_candidates(Connection& db, std::string_view vault_id, std::vector<Candidate> candidates, uint64_t places,
                      std::vector<SearchResult>& results, std::unordered_set<std::string>& seen) {
    std::erase_if(candidates, [&](const Candidate& c) { return seen.contains(c.doc_id); });
    if (candidates.empty()) return {};
    std::ranges::sort(candidates, [](const Candidate& a, const Candidate& b) {
        if (sort_key(a.score) != sort_key(b.score)) return sort_key(a.score) > sort_key(b.score);
        return a.rank < b.rank;
    });
    std::vector<std::string> ids;
    for (const Candidate& c : candidates) ids.push_back(c.doc_id);
    auto documents = look_up(db, vault_id, ids);
    if (!documents) return std::unexpected(documents.error());
    for (auto& c : candidates) {
        if (results.size() >= places) break;
        auto doc = documents->find(c.doc_id);
        if (doc == documents->end()) continue;
        SearchResult hit = std::move(doc->second);
        hit.snippet = truncate_snippet(c.text, search_snippet_bytes);
        hit.score = c.score;
        hit.page_number = c.page_number;
        seen.insert(hit.doc_id);
        results.push_back(std::move(hit));
    }
    return {};
}

// The metadata leg: at most `limit` rows (no bound when negative) of live documents of the vault
// whose file name, title, summary or a linked contact's name matches `pattern`, in table order.
// When no contact's name matches, the documents are walked by their signatures, read as far as
// the walk goes, and only those the signatures cannot rule out are tested; once those prove
// more than a scan's worth, the rest of the table is scanned instead.
Status add_metadata_hits(Connection& db, DocumentSignatures& signatures, std::string_view query,
                         const std::string& pattern, std::string_view vault_id, int64_t limit,
                         std::vector<SearchResult>& results, std::unordered_set<std::string>& seen) {
    auto named = any_contact_matches(db, pattern);
    if (!named) return std::unexpected(named.error());
    // LIKE reads the pattern up to its first NUL character.
    const TextSignature part = signature_of_folded(fold_case_and_accents(query.substr(0, query.find('\0'))));
    const bool walk = !*named && part != TextSignature{};

    auto take = [&](const Row& row) {
        auto hit = search_result_from_row(row);
        if (!hit || !seen.insert(hit->doc_id).second) return;
        hit->snippet = metadata_snippet(*hit);
        hit->score = metadata_score;
        results.push_back(std::move(*hit));
    };
    // Rows count toward the limit as LIMIT counts them, read or not.
    const auto most = static_cast<uint64_t>(limit);
    uint64_t taken = 0;
    int64_t after = INT64_MIN;  // the last row walked
    if (walk) {
        auto one = db.prepare(metadata_statement(true));
        if (!one) return std::unexpected(one.error());
        one->bind(1, vault_id).bind(2, pattern);
        constexpr size_t batch = 4096;
        size_t tested = 0, walked = 0;
        for (size_t i = 0; taken < most; ++i) {
            if (i == signatures.rowids.size()) {
                if (signatures.complete()) return {};
                if (auto read = signatures.read_more(db, batch); !read) return read;
                if (i == signatures.rowids.size()) return {};
            }
            // Testing rows one by one costs several times what a scan costs per row.
            if (++walked > batch && tested * candidates_per_scan > walked) break;
            after = signatures.rowids[i];
            if (!covers(signatures.signatures[i], part)) continue;
            ++tested;
            one->reset();
            one->bind(3, after);
            auto more = one->step();
            if (!more) return std::unexpected(more.error());
            if (*more) take(one->row()), ++taken;
        }
        one->reset();
        if (taken >= most) return {};
    }
    // The rest of the table, in order.
    auto stmt = db.prepare(metadata_statement(false));
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, vault_id).bind(2, pattern).bind(3, limit < 0 ? limit : static_cast<int64_t>(most - taken)).bind(4, after);
    for (;;) {
        auto more = stmt->step();
        if (!more) return std::unexpected(more.error());
        if (!*more) return {};
        take(stmt->row());
    }
}

// `keep`: whether what `cache` holds serves this call and may be added to.
Result<std::vector<SearchResult>> search(Connection& db, SearchCache& cache, bool keep, std::string_view query,
                                         std::string_view vault_id, int64_t limit) {
    DocumentSignatures& signatures = cache.document_signatures(keep);
    const std::string pattern = "%" + escape_like(query) + "%";
    std::vector<SearchResult> results;
    std::unordered_set<std::string> seen;
    if (auto added = add_metadata_hits(db, signatures, query, pattern, vault_id, limit, results, seen); !added)
        return std::unexpected(added.error());

    // A negative limit reads as a huge unsigned one: no bound.
    const auto places = static_cast<uint64_t>(limit);
    if (places <= results.size()) return results;

    auto lengths = cache.page_lengths(db, keep);
    if (!lengths) return std::unexpected(lengths.error());
    // A document found by both legs keeps the better candidate: the full-text one.
    CandidateTable table;
    for (auto& c : semantic_leg(db, query, places - results.size())) table.offer(std::move(c));
    auto text_hits =
        full_text_leg(db, *lengths, fts_phrase(query), vault_id, seen, places - results.size(), full_text_score);
    if (!text_hits) return std::unexpected(text_hits.error());
    for (auto& c : *text_hits) table.offer(std::move(c));
    if (auto added = add_candidates(db, vault_id, std::move(table).take(), places, results, seen); !added)
        return std::unexpected(added.error());

    // Places the legs above leave: documents by a tag's name, by every word in their fields,
    // then pages holding every word or the longer words it begins.
    if (results.size() < places)
        if (auto added = add_tag_hits(db, pattern, vault_id, places, results, seen); !added)
            return std::unexpected(added.error());
    if (results.size() < places)
        if (auto added = add_field_hits(db, signatures, query, vault_id, places, results, seen); !added)
            return std::unexpected(added.error());
    if (auto match = every_word_match(query); !match.empty() && results.size() < places) {
        auto page_hits = full_text_leg(db, *lengths, match, vault_id, seen, places - results.size(), all_words_score);
        if (!page_hits) return std::unexpected(page_hits.error());
        if (auto added = add_candidates(db, vault_id, std::move(*page_hits), places, results, seen); !added)
            return std::unexpected(added.error());
    }
    return results;
}

}  // namespace

Result<std::vector<SearchResult>> search_documents(Store& store, std::string_view query, std::string_view vault_id,
                                                   int64_t limit) {
    Connection& db = store.db();
    // One snapshot: the kept signatures and lengths are those of the rows the legs read.
    return in_one_snapshot(db, [&]() -> Result<std::vector<SearchResult>> {
        auto keep = store.kept().check(db);
        if (!keep) return std::unexpected(keep.error());
        return search(db, store.kept().search, *keep, query, vault_id, limit);
    });
}

Result<std::vector<SearchResult>> search_documents(Connection& db, std::string_view query,
                                                   std::string_view vault_id, int64_t limit) {
    SearchCache once;
    return in_one_snapshot(db, [&] { return search(db, once, false, query, vault_id, limit); });
}

Result<Page<SearchResult>> search_documents(Store& store, std::string_view query, std::string_view vault_id,
                                            Window window) {
    // The search for every place up to the window's end, and one more.
    const int64_t places = window.limit < 0 ? window.limit : saturating_add(window.offset, window.probe());
    auto results = search_documents(store, query, vault_id, places);
    if (!results) return std::unexpected(results.error());
    const auto skipped = std::min<uint64_t>(results->size(), static_cast<uint64_t>(std::max<int64_t>(window.offset, 0)));
    results->erase(results->begin(), results->begin() + static_cast<std::ptrdiff_t>(skipped));
    return page_of(std::move(*results), window.limit);
}

}  // namespace cartulo
