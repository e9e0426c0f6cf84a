// The records the store returns and the tools format, and the one shared way a document
// row is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cartulo/sqlite.h"

namespace cartulo {

struct Tag {
    std::string tag_id;
    std::string name;
    std::optional<std::string> color;
    std::optional<std::string> created_at;
    int64_t doc_count = 0;  // documents the returning operation counted; 0 where it does not count

    bool operator==(const Tag&) const = default;
};

struct Contact {
    std::string contact_id;
    std::string name;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    std::optional<std::string> company;
    std::optional<std::string> notes;
    std::string created_at;
    std::optional<std::string> brand_asset_id;
    std::optional<std::string> logo_path;
    std::optional<std::string> logo_status;
    std::optional<std::string> logo_domain;

    bool operator==(const Contact&) const = default;
};

struct Category {
    std::string category_id;
    std::string name;
    std::optional<std::string> icon;
    std::optional<std::string> color;
    int64_t sort_order = 0;
    int64_t doc_count = 0;

    bool operator==(const Category&) const = default;
};

// Bits of documents.status, written by the desktop application. PDFs and images are still
// being processed until status_processed is set; other types never are.
inline constexpr int64_t status_processed = 4;
inline constexpr int64_t status_reviewed = 16;

struct Document {
    std::string doc_id;
    std::string vault_id;
    std::string filename;
    std::string ext;
    std::string relative_path;
    int64_t size = 0;
    std::string content_type;
    std::string created_at;
    std::string modified_at;
    std::string imported_at;
    int64_t status = 0;
    std::optional<std::string> deleted_at;
    bool is_favorite = false;
    std::optional<std::string> category_id;
    std::optional<std::string> summary;
    std::optional<std::string> title;
    std::optional<std::string> recipient;
    std::optional<std::string> document_date;
    std::optional<std::string> contact_name;   // the primary contact: smallest linked contact_id
    std::optional<std::string> category_name;
    std::optional<std::string> sync_status;
    std::optional<std::string> remote_id;
    std::optional<std::string> synced_at;
    std::optional<std::string> encrypted_dk;
    std::optional<int64_t> chunk_count;
    std::optional<std::string> ai_suggestions;
    std::vector<Tag> tags;  // empty as read; filled by the operation that returns the document

    bool is_reviewed() const { return (status & status_reviewed) != 0; }

    bool operator==(const Document&) const = default;
};

// A stretch of a listing in its order: `offset` entries skipped, then at most `limit`
// (negative: all the rest).
struct Window {
    int64_t offset = 0;
    int64_t limit = -1;
};

struct SearchResult {
    std::string doc_id;
    std::string filename;
    std::string ext;
    std::string content_type;
    int64_t size = 0;
    std::string imported_at;
    bool is_favorite = false;
    int64_t status = 0;
    std::optional<std::string> title;
    std::optional<std::string> summary;
    std::optional<std::string> contact_id;
    std::optional<std::string> contact_name;
    std::optional<std::string> contact_brand_asset_id;
    std::string snippet;
    double score = 0;
    int32_t page_number = 0;

    bool operator==(const SearchResult&) const = default;
};

// The 26 columns every document query selects, in the order document_from_row reads them.
inline constexpr std::string_view document_projection =
    "d.doc_id, d.vault_id, d.filename, d.ext, d.relative_path, d.size, d.content_type, d.created_at, "
    "d.modified_at, d.imported_at, d.status, d.deleted_at, d.is_favorite, d.category_id, d.summary, d.title, "
    "d.recipient, d.document_date, cn.name, cat.name, d.sync_status, d.remote_id, d.synced_at, d.encrypted_dk, "
    "d.chunk_count, d.ai_suggestions";

// Follows "FROM documents d" (after any filter joins): the primary contact (the linked contact
// with the smallest identifier) and the category. The contact is looked up per row through the
// link table's primary key, so a listing that stops at its LIMIT reads only the links of the
// documents it returns.
inline constexpr std::string_view document_joins =
    "LEFT JOIN contacts cn ON cn.contact_id = "
    "(SELECT MIN(contact_id) FROM document_contacts WHERE doc_id = d.doc_id) "
    "LEFT JOIN categories cat ON d.category_id = cat.category_id";

// Reads a row whose first 26 columns are document_projection; tags stay empty.
Result<Document> document_from_row(const Row& row);

// Read the record's fields in the order of its declaration from consecutive columns,
// starting at column `first`; the first bad column fails the row.
Result<Tag> tag_from_row(const Row& row, int first = 0);
Result<Contact> contact_from_row(const Row& row, int first = 0);
Result<Category> category_from_row(const Row& row, int first = 0);

// Reads the search's thirteen document columns: doc_id, filename, ext, content_type, size,
// imported_at, is_favorite, status, title, summary, contact_id, contact name, contact
// brand_asset_id. Snippet, score and page number stay to be filled.
Result<SearchResult> search_result_from_row(const Row& row);

}  // namespace cartulo
