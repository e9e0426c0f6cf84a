// The migration list. It is a stored format shared with the desktop application: versions,
// descriptions and the schema they produce must stay as they are.
#include <array>

#include "cartulo/db.h"

namespace cartulo {

namespace {

constexpr std::array<Migration, 22> kMigrations{{
    {1, "initial schema", R"sql(
CREATE TABLE IF NOT EXISTS vaults (
    vault_id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS documents (
    doc_id TEXT PRIMARY KEY,
    vault_id TEXT NOT NULL,
    filename TEXT NOT NULL,
    ext TEXT NOT NULL DEFAULT '',
    relative_path TEXT NOT NULL,
    size INTEGER NOT NULL DEFAULT 0,
    content_type TEXT NOT NULL DEFAULT 'application/octet-stream',
    created_at TEXT NOT NULL,
    modified_at TEXT NOT NULL,
    imported_at TEXT NOT NULL,
    status INTEGER NOT NULL DEFAULT 0,
    deleted_at TEXT,
    FOREIGN KEY (vault_id) REFERENCES vaults(vault_id)
);
CREATE INDEX IF NOT EXISTS idx_documents_vault_id ON documents(vault_id);
CREATE INDEX IF NOT EXISTS idx_documents_filename ON documents(filename);
CREATE INDEX IF NOT EXISTS idx_documents_content_type ON documents(content_type);
CREATE INDEX IF NOT EXISTS idx_documents_imported_at ON documents(imported_at);
CREATE INDEX IF NOT EXISTS idx_documents_deleted_at ON documents(deleted_at);
CREATE TABLE IF NOT EXISTS tags (
    tag_id TEXT PRIMARY KEY,
    name TEXT NOT NULL UNIQUE
);
CREATE TABLE IF NOT EXISTS document_tags (
    doc_id TEXT NOT NULL,
    tag_id TEXT NOT NULL,
    PRIMARY KEY (doc_id, tag_id),
    FOREIGN KEY (doc_id) REFERENCES documents(doc_id) ON DELETE CASCADE,
    FOREIGN KEY (tag_id) REFERENCES tags(tag_id) ON DELETE CASCADE
);
)sql"},
    {2, "categories, folders, contacts, favorites", R"sql(
ALTER TABLE documents ADD COLUMN is_favorite INTEGER NOT NULL DEFAULT 0;
ALTER TABLE documents ADD COLUMN category_id TEXT;
ALTER TABLE documents ADD COLUMN folder_id TEXT;
CREATE INDEX IF NOT EXISTS idx_documents_is_favorite ON documents(is_favorite);
CREATE INDEX IF NOT EXISTS idx_documents_category_id ON documents(category_id);
CREATE INDEX IF NOT EXISTS idx_documents_folder_id ON documents(folder_id);
ALTER TABLE tags ADD COLUMN color TEXT;
CREATE TABLE IF NOT EXISTS categories (
    category_id TEXT PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    icon TEXT,
    color TEXT,
    sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS folders (
    folder_id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    parent_id TEXT,
    color TEXT,
    sort_order INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    FOREIGN KEY (parent_id) REFERENCES folders(folder_id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_folders_parent_id ON folders(parent_id);
CREATE TABLE IF NOT EXISTS contacts (
    contact_id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    email TEXT,
    phone TEXT,
    company TEXT,
    notes TEXT,
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS document_contacts (
    doc_id TEXT NOT NULL,
    contact_id TEXT NOT NULL,
    PRIMARY KEY (doc_id, contact_id),
    FOREIGN KEY (doc_id) REFERENCES documents(doc_id) ON DELETE CASCADE,
    FOREIGN KEY (contact_id) REFERENCES contacts(contact_id) ON DELETE CASCADE
);
)sql"},
    {3, "document summary column", "ALTER TABLE documents ADD COLUMN summary TEXT;"},
    {4, "tags created_at column", "ALTER TABLE tags ADD COLUMN created_at TEXT;"},
    // The index entry takes the page row's own rowid, so an updated page stays findable.
    {5, "ocr and vector search support", R"sql(
CREATE TABLE IF NOT EXISTS document_pages (
    doc_id TEXT NOT NULL,
    page_number INTEGER NOT NULL DEFAULT 0,
    ocr_text TEXT NOT NULL,
    ocr_confidence REAL,
    extracted_at TEXT NOT NULL,
    PRIMARY KEY (doc_id, page_number),
    FOREIGN KEY (doc_id) REFERENCES documents(doc_id) ON DELETE CASCADE
);
CREATE VIRTUAL TABLE IF NOT EXISTS document_fts USING fts5(
    doc_id, page_number, ocr_text,
    content='document_pages', content_rowid='rowid'
);
CREATE TRIGGER IF NOT EXISTS document_pages_ai AFTER INSERT ON document_pages BEGIN
    INSERT INTO document_fts(rowid, doc_id, page_number, ocr_text)
    VALUES (new.rowid, new.doc_id, new.page_number, new.ocr_text);
END;
CREATE TRIGGER IF NOT EXISTS document_pages_ad AFTER DELETE ON document_pages BEGIN
    INSERT INTO document_fts(document_fts, rowid, doc_id, page_number, ocr_text)
    VALUES ('delete', old.rowid, old.doc_id, old.page_number, old.ocr_text);
END;
CREATE TRIGGER IF NOT EXISTS document_pages_au AFTER UPDATE ON document_pages BEGIN
    INSERT INTO document_fts(document_fts, rowid, doc_id, page_number, ocr_text)
    VALUES ('delete', old.rowid, old.doc_id, old.page_number, old.ocr_text);
    INSERT INTO document_fts(rowid, doc_id, page_number, ocr_text)
    VALUES (new.rowid, new.doc_id, new.page_number, new.ocr_text);
END;
CREATE TABLE IF NOT EXISTS document_chunks (
    chunk_id INTEGER PRIMARY KEY AUTOINCREMENT,
    doc_id TEXT NOT NULL,
    page_number INTEGER NOT NULL DEFAULT 0,
    chunk_index INTEGER NOT NULL,
    chunk_text TEXT NOT NULL,
    char_start INTEGER NOT NULL,
    char_end INTEGER NOT NULL,
    created_at TEXT NOT NULL,
    FOREIGN KEY (doc_id) REFERENCES documents(doc_id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_document_chunks_doc_id ON document_chunks(doc_id);
)sql"},
    {6, "document title column", "ALTER TABLE documents ADD COLUMN title TEXT;"},
    {7, "settings table", R"sql(
CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
)sql"},
    {8, "reserved (no schema change)", R"sql(
-- This version changed no schema; it only keeps the numbering in step
-- with the desktop application's ledger.
)sql"},
    {9, "document recipient column", "ALTER TABLE documents ADD COLUMN recipient TEXT;"},
    {10, "sync metadata and queue", R"sql(
ALTER TABLE documents ADD COLUMN sync_status TEXT DEFAULT 'local_only';
ALTER TABLE documents ADD COLUMN remote_id TEXT;
ALTER TABLE documents ADD COLUMN synced_at TEXT;
CREATE TABLE IF NOT EXISTS sync_queue (
    queue_id INTEGER PRIMARY KEY AUTOINCREMENT,
    doc_id TEXT,
    entity_type TEXT NOT NULL DEFAULT 'document',
    entity_id TEXT,
    operation TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending',
    created_at TEXT NOT NULL,
    attempted_at TEXT,
    error TEXT,
    retry_count INTEGER DEFAULT 0
);
CREATE INDEX idx_sync_queue_status ON sync_queue(status);
CREATE INDEX idx_documents_sync_status ON documents(sync_status);
)sql"},
    {11, "encryption metadata", R"sql(
ALTER TABLE documents ADD COLUMN encrypted_dk TEXT;
ALTER TABLE documents ADD COLUMN chunk_count INTEGER DEFAULT 0;
)sql"},
    {12, "entity sync metadata", R"sql(
ALTER TABLE categories ADD COLUMN remote_id TEXT;
ALTER TABLE categories ADD COLUMN synced_at TEXT;
ALTER TABLE tags ADD COLUMN remote_id TEXT;
ALTER TABLE tags ADD COLUMN synced_at TEXT;
ALTER TABLE contacts ADD COLUMN remote_id TEXT;
ALTER TABLE contacts ADD COLUMN synced_at TEXT;
)sql"},
    {13, "vault is_default column", R"sql(
ALTER TABLE vaults ADD COLUMN is_default INTEGER NOT NULL DEFAULT 0;
ALTER TABLE vaults ADD COLUMN icon TEXT;
)sql"},
    {14, "vault icon column", "ALTER TABLE vaults ADD COLUMN icon TEXT;"},
    {15, "contact brand asset", "ALTER TABLE contacts ADD COLUMN brand_asset_id TEXT;"},
    {16, "document actions", R"sql(
CREATE TABLE IF NOT EXISTS document_actions (
    action_id TEXT PRIMARY KEY,
    doc_id TEXT NOT NULL REFERENCES documents(doc_id) ON DELETE CASCADE,
    title TEXT NOT NULL,
    due_date TEXT,
    is_completed INTEGER NOT NULL DEFAULT 0,
    completed_at TEXT,
    ai_suggested INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_document_actions_doc_id ON document_actions(doc_id);
CREATE INDEX IF NOT EXISTS idx_document_actions_completed ON document_actions(is_completed);
)sql"},
    {17, "document date", "ALTER TABLE documents ADD COLUMN document_date TEXT;"},
    {18, "AI suggestions JSON column", "ALTER TABLE documents ADD COLUMN ai_suggestions TEXT;"},
    {19, "vault owner name", "ALTER TABLE vaults ADD COLUMN owner_name TEXT DEFAULT NULL;"},
    {20, "ai suggestions column fix (migration 18 was reused in some databases)",
     "ALTER TABLE documents ADD COLUMN ai_suggestions TEXT;"},
    {21, "local brand assets - privacy first logo storage", R"sql(
ALTER TABLE contacts ADD COLUMN logo_path TEXT;
ALTER TABLE contacts ADD COLUMN logo_status TEXT DEFAULT 'pending';
ALTER TABLE contacts ADD COLUMN logo_domain TEXT;
ALTER TABLE contacts ADD COLUMN logo_attempted_at TEXT;
CREATE INDEX IF NOT EXISTS idx_contacts_logo_status ON contacts(logo_status);
INSERT OR IGNORE INTO settings (key, value) VALUES ('brand_assets_auto_fetch', 'true');
)sql"},
    {22, "ai corrections table for few-shot prompt learning", R"sql(
CREATE TABLE IF NOT EXISTS ai_corrections (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    field TEXT NOT NULL,
    ai_suggested TEXT NOT NULL,
    user_chose TEXT,
    was_correct INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL
);
)sql"},
}};

}  // namespace

std::span<const Migration> migrations() { return kMigrations; }

}  // namespace cartulo
