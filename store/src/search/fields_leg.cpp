#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>
#include <vector>

#include "cartulo/fold.h"
#include "leg.h"
#include "signatures.h"

namespace cartulo::search {

namespace {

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

}  // namespace

// Live documents of the vault not found yet in which every word of the query occurs, ignoring
// case and accents, in the file name, the title, the summary, or the name of a linked contact,
// of the category or of a tag; newest import first, while places are left. Snippet as the
// metadata leg makes it, page 0. The documents whose signatures rule a word out, unless a name
// holds it, are not read.
Status fields_leg(Query& query, double score, Hits& hits) {
    Connection& db = query.db;
    std::vector<std::string> words;
    for (auto word : words_of(query.text)) words.push_back(fold_case_and_accents(word));
    if (words.empty()) return {};
    auto named = documents_by_name(db, words);
    if (!named) return std::unexpected(named.error());
    std::vector<TextSignature> parts;
    for (size_t w = 0; w < words.size(); ++w)
        parts.push_back((*named)[w].empty() ? signature_of_folded(words[w]) : TextSignature{});
    DocumentSignatures& signatures = query.signatures();
    if (auto read = signatures.read_more(db); !read) return read;
    const auto rows = candidate_rows(signatures, parts);

    // The candidates one by one, or every live document once, in table order; only the
    // matches are sorted.
    constexpr std::string_view columns = "SELECT d.doc_id, d.imported_at, d.rowid, d.filename, d.title, d.summary";
    auto stmt = db.prepare(std::string(columns) +
                           (rows ? " FROM documents d\nWHERE d.rowid = ?2 AND " : " FROM documents d NOT INDEXED\nWHERE ") +
                           live_in_vault(1));
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, query.vault_id);
    struct Match {
        std::string imported_at;
        int64_t rowid;
        std::string doc_id;
    };
    std::vector<Match> matches;
    std::array<std::string, 3> fields;
    auto test = [&](const Row& row) {
        auto doc_id = row.text(0);
        if (!doc_id || hits.contains(*doc_id)) return;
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
    if (matches.size() > hits.left()) matches.resize(hits.left());
    std::vector<std::string> ids;
    for (Match& m : matches) ids.push_back(std::move(m.doc_id));
    return hits.add_documents(db, query.vault_id, ids, score);
}

}  // namespace cartulo::search
