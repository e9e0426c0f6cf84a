// The plain statements the store's operations were first written as: no helper index in mind,
// the primary contact grouped over every link, the whole vault sorted. They define the answers
// the store must give (the differential test) and the cost it is measured against (the
// benchmarks). Nothing in the product uses them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cartulo/queries.h"

struct sqlite3;

namespace cartulo::reference {

struct Query {
    std::string sql;
    std::vector<std::string> params;  // bound as text, ?1 onwards
};

// Follows "FROM documents d" (after any filter joins): the primary contact and the category.
inline constexpr std::string_view document_joins =
    "LEFT JOIN (SELECT doc_id, MIN(contact_id) as contact_id FROM document_contacts GROUP BY doc_id) dcn "
    "ON d.doc_id = dcn.doc_id LEFT JOIN contacts cn ON dcn.contact_id = cn.contact_id "
    "LEFT JOIN categories cat ON d.category_id = cat.category_id";

// The listing's document statement for `filter`; the search text is escaped for LIKE.
Query list_documents(const DocumentFilter& filter);

// The tags of the given documents, one row per link: doc_id, then the tag's columns.
Query batch_load_tags(std::span<const std::string> doc_ids);

// One document by identifier (?1).
std::string get_document_by_id();

// A document's tags with their link counts (?1 is the document).
inline constexpr std::string_view document_tags =
    "SELECT t.tag_id, t.name, t.color, t.created_at, COUNT(dt2.doc_id) as doc_count\n"
    "FROM tags t\n"
    "JOIN document_tags dt ON t.tag_id = dt.tag_id\n"
    "LEFT JOIN document_tags dt2 ON t.tag_id = dt2.tag_id\n"
    "WHERE dt.doc_id = ?1\n"
    "GROUP BY t.tag_id\n"
    "ORDER BY t.name";

// A document's contacts by name (?1 is the document).
inline constexpr std::string_view document_contacts =
    "SELECT c.contact_id, c.name, c.email, c.phone, c.company, c.notes, c.created_at, c.brand_asset_id,\n"
    "       c.logo_path, c.logo_status, c.logo_domain\n"
    "FROM contacts c\n"
    "JOIN document_contacts dc ON c.contact_id = dc.contact_id\n"
    "WHERE dc.doc_id = ?1\n"
    "ORDER BY c.name";

// Every tag with its link count, by name.
inline constexpr std::string_view list_tags =
    "SELECT t.tag_id, t.name, t.color, t.created_at, COUNT(dt.doc_id) as doc_count\n"
    "FROM tags t\n"
    "LEFT JOIN document_tags dt ON t.tag_id = dt.tag_id\n"
    "GROUP BY t.tag_id\n"
    "ORDER BY t.name";

// Every contact by name.
inline constexpr std::string_view list_contacts =
    "SELECT contact_id, name, email, phone, company, notes, created_at, brand_asset_id,\n"
    "logo_path, logo_status, logo_domain\n"
    "FROM contacts\n"
    "ORDER BY name";

// Every category with its count of documents outside the trash, in list order.
inline constexpr std::string_view list_categories =
    "SELECT c.category_id, c.name, c.icon, c.color, c.sort_order, COUNT(d.doc_id) as doc_count\n"
    "FROM categories c\n"
    "LEFT JOIN documents d ON c.category_id = d.category_id AND d.deleted_at IS NULL\n"
    "GROUP BY c.category_id\n"
    "ORDER BY c.sort_order, c.name";

// The hybrid search's metadata leg: the live documents of vault ?1 whose file name, title,
// summary or a linked contact's name is LIKE ?2 (escaped), one row per contact link, at most ?3
// rows, in no defined order.
inline constexpr std::string_view search_metadata =
    "SELECT d.doc_id, d.filename, d.ext, d.content_type, d.size, d.imported_at,\n"
    "                    d.is_favorite, d.status, d.title, d.summary,\n"
    "                    cn.contact_id, cn.name, cn.brand_asset_id\n"
    "             FROM documents d\n"
    "             LEFT JOIN document_contacts dcn ON d.doc_id = dcn.doc_id\n"
    "             LEFT JOIN contacts cn ON dcn.contact_id = cn.contact_id\n"
    "             WHERE d.deleted_at IS NULL AND d.vault_id = ?1\n"
    "               AND (d.filename LIKE ?2 ESCAPE '\\' OR d.title LIKE ?2 ESCAPE '\\'\n"
    "                    OR d.summary LIKE ?2 ESCAPE '\\' OR cn.name LIKE ?2 ESCAPE '\\')\n"
    "             LIMIT ?3";

// Its full-text leg: the pages of any document whose text holds the FTS5 phrase ?1, best first,
// at most ?2.
inline constexpr std::string_view search_ocr_text =
    "SELECT dp.doc_id, dp.page_number, dp.ocr_text\n"
    "         FROM document_fts fts\n"
    "         JOIN document_pages dp ON fts.rowid = dp.rowid\n"
    "         WHERE document_fts MATCH ?1\n"
    "         ORDER BY rank\n"
    "         LIMIT ?2";

// The fields leg as one plain statement over n folded words ?2 to ?{n+1}: the live documents of
// vault ?1 in which each word occurs in the folded file name, title or summary, or in the
// folded name of a linked contact, of the category or of a tag; newest import first. Needs
// fold() on the connection (register_fold).
std::string search_fields(size_t words);
// fold(text): the text without case and accents, as the search compares it.
Status register_fold(sqlite3* db);

// Its lookup of the documents found by the full-text leg: ?1 to ?n their identifiers, ?{n+1}
// the vault; one row per contact link.
std::string search_lookup(size_t n);

}  // namespace cartulo::reference
