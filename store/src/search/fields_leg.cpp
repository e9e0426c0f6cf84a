#include <algorithm>
#include <array>
#include <optional>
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
    return stmt.each([&](const Row& row) {
        if (auto id = row.text(0)) out.insert(std::move(*id));
    });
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
        auto read = names->each([&](const Row& row) -> Status {
            auto id = row.text(0);
            auto name = row.text(1);
            if (!id || !name) return {};
            const std::string folded = fold_case_and_accents(*name);
            for (size_t w = 0; w < words.size(); ++w) {
                if (folded.find(words[w]) == std::string::npos) continue;
                if (auto done = collect_ids(links->bind(1, *id), named[w]); !done) return done;
            }
            return {};
        });
        if (!read) return std::unexpected(std::move(read.error()));
    }
    return named;
}

// A document found, with what orders it.
struct Match {
    std::string imported_at;
    int64_t rowid;
    std::string doc_id;
};

// The documents a fields leg tests: their identifier, what orders them, then the fields that
// may hold the words, columns 3 to 5. The one-row form takes the row ?2, the scan the rows
// after ?2 in table order.
std::string fields_statement(bool one_row) {
    return "SELECT d.doc_id, d.imported_at, d.rowid, d.filename, d.title, d.summary\n" +
           std::string(one_row ? "FROM documents d\nWHERE d.rowid = ?2 AND "
                               : "FROM documents d NOT INDEXED\nWHERE d.rowid > ?2 AND ") +
           live_in_vault(1);
}

// What the leg looks for: the folded words of the query, and per word the documents whose
// names hold it.
struct Words {
    std::vector<std::string> folded;
    std::vector<std::unordered_set<std::string>> named;

    // The row's document when each word is in its file name, title or summary, or in one of
    // its names; none for a document found already.
    std::optional<Match> match(const Row& row, const Hits& hits) const {
        auto doc_id = row.text(0);
        if (!doc_id || hits.contains(*doc_id)) return std::nullopt;
        std::array<std::string, 3> fields;
        for (int i = 0; i < 3; ++i) fields[i] = fold_case_and_accents(row.text_or_empty(3 + i));
        for (size_t w = 0; w < folded.size(); ++w) {
            auto in_field = [&](const std::string& f) { return f.find(folded[w]) != std::string::npos; };
            if (!named[w].contains(*doc_id) && !std::ranges::any_of(fields, in_field)) return std::nullopt;
        }
        return Match{row.text_or_empty(1), row.int64(2).value_or(0), std::move(*doc_id)};
    }

    // Per word, its signature, or none where its names hold it: those documents match whatever
    // their fields hold.
    std::vector<TextSignature> parts() const {
        std::vector<TextSignature> out;
        for (size_t w = 0; w < folded.size(); ++w)
            out.push_back(named[w].empty() ? signature_of_folded(folded[w]) : TextSignature{});
        return out;
    }
};

}  // namespace

// Live documents of the vault not found yet in which every word of the query occurs, ignoring
// case and accents, in the file name, the title, the summary, or the name of a linked contact,
// of the category or of a tag; newest import first, while places are left. Snippet as the
// metadata leg makes it, page 0. The documents whose signatures rule a word out, unless a name
// holds it, are not read.
Status fields_leg(Query& query, double score, Hits& hits) {
    Connection& db = query.db;
    Words words;
    for (auto word : words_of(query.text)) words.folded.push_back(fold_case_and_accents(word));
    if (words.folded.empty()) return {};
    auto named = documents_by_name(db, words.folded);
    if (!named) return std::unexpected(named.error());
    words.named = std::move(*named);

    // The documents the signatures leave one by one, then the rest of the table in order, if
    // a scan takes over; only the matches are sorted.
    std::vector<Match> matches;
    auto test = [&](const Row& row) {
        if (auto match = words.match(row, hits)) matches.push_back(std::move(*match));
    };
    CandidateWalk walk(db, query.signatures(), words.parts());
    auto one = db.prepare(fields_statement(true));
    if (!one) return std::unexpected(one.error());
    one->bind(1, query.vault_id);
    for (;;) {
        auto row = walk.next();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) break;
        if (auto tested = one->bind(2, **row).first_row(test); !tested) return tested;
    }
    if (walk.scan_rest()) {
        auto rest = db.prepare(fields_statement(false));
        if (!rest) return std::unexpected(rest.error());
        if (auto scanned = rest->bind(1, query.vault_id).bind(2, walk.after()).each(test); !scanned) return scanned;
    }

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
