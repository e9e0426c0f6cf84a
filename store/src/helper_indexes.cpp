#include "cartulo/db.h"

#include <array>

namespace cartulo {

namespace {

// Each index serves one statement shape of the tools; docs/performance.md says which. The
// link and category indexes hold the document identifier, so the counts they serve never read
// a table row. They live outside the migration ledger, which belongs to the desktop
// application.
constexpr std::array<std::string_view, 10> helper_indexes{
    // Link counts of a tag (list_tags, a document's tags) and the tag filter of the listing,
    // which without it builds a temporary index on every call.
    "CREATE INDEX IF NOT EXISTS mcp_idx_document_tags_tag ON document_tags(tag_id, doc_id)",
    // The contact filter of the listing.
    "CREATE INDEX IF NOT EXISTS mcp_idx_document_contacts_contact ON document_contacts(contact_id, doc_id)",
    // The contact list in name order without sorting every contact on each call.
    "CREATE INDEX IF NOT EXISTS mcp_idx_contacts_name ON contacts(name)",
    // Live document counts per category without reading the document rows.
    "CREATE INDEX IF NOT EXISTS mcp_idx_documents_category_deleted ON documents(category_id, deleted_at, doc_id)",
    // One per sort column of the listing: the vault's documents already in sort order, so a
    // LIMIT stops the scan instead of sorting the whole vault.
    "CREATE INDEX IF NOT EXISTS mcp_idx_documents_vault_imported_at ON documents(vault_id, imported_at)",
    "CREATE INDEX IF NOT EXISTS mcp_idx_documents_vault_filename ON documents(vault_id, filename)",
    "CREATE INDEX IF NOT EXISTS mcp_idx_documents_vault_size ON documents(vault_id, size)",
    "CREATE INDEX IF NOT EXISTS mcp_idx_documents_vault_content_type ON documents(vault_id, content_type)",
    "CREATE INDEX IF NOT EXISTS mcp_idx_documents_vault_created_at ON documents(vault_id, created_at)",
    "CREATE INDEX IF NOT EXISTS mcp_idx_documents_vault_modified_at ON documents(vault_id, modified_at)",
};

}  // namespace

Status create_helper_indexes(Connection& db) {
    for (auto sql : helper_indexes)
        if (auto done = db.execute(sql); !done) return done;
    return {};
}

}  // namespace cartulo
