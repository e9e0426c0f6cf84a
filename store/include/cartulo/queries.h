// Documents: the desktop application's views of a vault, one document with its links, and
// changing a document's own columns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cartulo/models.h"
#include "cartulo/nullable.h"
#include "cartulo/sqlite.h"
#include "cartulo/store.h"

namespace cartulo {

// Which documents of a vault a listing shows. Each set field adds one condition; the only
// interplay is that deleted_only wins over include_deleted. The application's views:
// all documents = reviewed_only + hide_processing, inbox = unreviewed_only, trash = deleted_only.
struct DocumentFilter {
    std::string vault_id;
    std::optional<std::string> search;        // literal substring of file name, title, summary or primary contact; "" is no filter
    std::optional<std::string> content_type;  // MIME type prefix; "" is no filter
    std::optional<std::string> category_id;   // "" is a filter no document meets
    std::optional<std::string> tag_id;
    std::optional<std::string> contact_id;
    bool include_deleted = false;
    bool deleted_only = false;
    bool favorites_only = false;
    bool unreviewed_only = false;
    bool reviewed_only = false;
    bool hide_processing = false;
    std::optional<std::string> sort_by;   // filename, size, content_type, created_at, modified_at; else imported_at
    std::optional<std::string> sort_dir;  // "asc" or "ASC" ascends; anything else descends
    std::optional<int64_t> limit;  // negative: no bound
    int64_t offset = 0;  // documents skipped in sort order before the limit counts
};

// Document identifier -> its tags; documents without tags have no entry.
using TagMap = std::unordered_map<std::string, std::vector<Tag>>;

// The documents the filter selects, in its sort order, each with its tags, and whether more
// follow beyond its limit.
Result<Page<Document>> list_documents(Connection& db, const DocumentFilter& filter);

// The tags of all the given documents (doc_count 0), looked up in_list_most documents at a
// time; none for an empty list.
Result<TagMap> batch_load_tags(Connection& db, std::span<const std::string> doc_ids);

// One document in any vault, in the trash or not, with empty tags; Error::no_rows when missing.
Result<Document> get_document_by_id(Connection& db, std::string_view doc_id);

// The document's tags by name, each counting every document that carries it in any vault,
// counted through what the handle keeps.
Result<std::vector<Tag>> query_document_tags(Store& store, std::string_view doc_id);

// The contacts linked to the document, by name.
Result<std::vector<Contact>> query_document_contacts(Connection& db, std::string_view doc_id);

// The columns update_document sets; an absent one keeps its stored value. Only the category
// can be cleared, by a null.
struct DocumentChanges {
    std::optional<std::string> title;
    std::optional<std::string> summary;
    Nullable<std::string> category_id;
    std::optional<bool> is_favorite;

    bool empty() const { return !title && !summary && category_id.is_absent() && !is_favorite; }
};

// Sets the given columns of a document in any vault: false when no document has `doc_id`.
// No change at all is an invalid argument.
Result<bool> update_document(Connection& db, std::string_view doc_id, const DocumentChanges& changes);

}  // namespace cartulo
