#include <cstdint>
#include <string>

#include "cartulo/fold.h"
#include "leg.h"
#include "signatures.h"

namespace cartulo::search {

namespace {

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

// Whether a contact's name matches the LIKE pattern: its documents match whatever their own
// fields hold, which their signatures do not tell.
Result<bool> any_contact_matches(Connection& db, const std::string& pattern) {
    auto stmt = db.prepare("SELECT EXISTS (SELECT 1 FROM contacts WHERE name LIKE ?1 ESCAPE '\\')");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, pattern);
    return stmt->first([](const Row& row) { return row.boolean(0); });
}

}  // namespace

// At most `limit` rows (no bound when negative) of live documents of the vault whose file name,
// title, summary or a linked contact's name matches the pattern, in table order. When no
// contact's name matches, only the documents their signatures leave are tested, as far as the
// walk goes; the rest of the table is scanned.
Status metadata_leg(Query& query, double score, Hits& hits) {
    Connection& db = query.db;
    const std::string& pattern = query.pattern;
    auto named = any_contact_matches(db, pattern);
    if (!named) return std::unexpected(named.error());
    // LIKE reads the pattern up to its first NUL character.
    const std::string_view text = query.text.substr(0, query.text.find('\0'));
    CandidateWalk walk(db, query.signatures(),
                       {*named ? TextSignature{} : signature_of_folded(fold_case_and_accents(text))});

    auto take = [&](const Row& row) {
        auto hit = search_result_from_row(row);
        if (!hit) return;
        std::string snippet = metadata_snippet(*hit);
        hits.add(std::move(*hit), std::move(snippet), score, 0);
    };
    // Rows count toward the limit as LIMIT counts them, read or not.
    const int64_t limit = query.limit;
    const auto most = static_cast<uint64_t>(limit);
    uint64_t taken = 0;
    auto one = db.prepare(metadata_statement(true));
    if (!one) return std::unexpected(one.error());
    one->bind(1, query.vault_id).bind(2, pattern);
    while (taken < most) {
        auto row = walk.next();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) break;
        auto tested = one->bind(3, **row).first_row([&](const Row& found) {
            take(found);
            ++taken;
        });
        if (!tested) return tested;
    }
    if (taken >= most || !walk.scan_rest()) return {};
    auto rest = db.prepare(metadata_statement(false));
    if (!rest) return std::unexpected(rest.error());
    rest->bind(1, query.vault_id).bind(2, pattern);
    rest->bind(3, limit < 0 ? limit : static_cast<int64_t>(most - taken)).bind(4, walk.after());
    return rest->each(take);
}

}  // namespace cartulo::search
