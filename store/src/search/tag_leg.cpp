#include "leg.h"

namespace cartulo::search {

// Live documents of the vault carrying a tag whose name matches the pattern, in the order of
// the tag's name, each once, snippet "Tag: {name}" of its first matching tag, page 0, while
// places are left.
Status tag_leg(Query& query, double score, Hits& hits) {
    auto stmt = query.db.prepare(live_documents("FROM tags t CROSS JOIN document_tags dt ON dt.tag_id = t.tag_id\n"
                                                "JOIN documents d ON d.doc_id = dt.doc_id",
                                                ", t.name") +
                                 "  AND t.name LIKE ?2 ESCAPE '\\'\nORDER BY t.name, dt.doc_id");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, query.vault_id).bind(2, query.pattern);
    static const int tag_column = column_count<SearchResult>();
    return stmt->each([&](const Row& row) {
        auto hit = search_result_from_row(row);
        auto tag = row.text(tag_column);
        if (!hit || !tag) return true;  // left out, as in every leg
        hits.add(std::move(*hit), "Tag: " + *tag, score, 0);
        return !hits.full();
    });
}

}  // namespace cartulo::search
