// The desktop application migrates the schema under a running server, the way a later version
// of it would: new columns on the tables the tools read, a new table, new indexes and a ledger
// row, committed by its own connection while calls go on. Every answer must stay what it was:
// no "schema has changed" error, no stale column list.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "fault_support.h"
#include "temp_db.h"

namespace cartulo {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::query_file;
using testing::TempDir;
using testing::ToolSession;

// New columns come with values, so that a reader still using the old column positions would
// show them.
constexpr const char* kFutureMigration =
    "BEGIN IMMEDIATE;"
    "ALTER TABLE documents ADD COLUMN reading_minutes INTEGER NOT NULL DEFAULT 7;"
    "ALTER TABLE documents ADD COLUMN language TEXT DEFAULT 'nl';"
    "ALTER TABLE tags ADD COLUMN icon TEXT DEFAULT 'star';"
    "ALTER TABLE contacts ADD COLUMN website TEXT DEFAULT 'https://example.invalid';"
    "ALTER TABLE categories ADD COLUMN parent_id TEXT DEFAULT 'cat-x';"
    "ALTER TABLE vaults ADD COLUMN colour TEXT DEFAULT '#00ff00';"
    "ALTER TABLE document_pages ADD COLUMN language TEXT DEFAULT 'en';"
    "CREATE TABLE IF NOT EXISTS reminders (reminder_id TEXT PRIMARY KEY, doc_id TEXT NOT NULL "
    "REFERENCES documents(doc_id) ON DELETE CASCADE, due_at TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS idx_documents_language ON documents(language, imported_at);"
    "CREATE INDEX IF NOT EXISTS idx_reminders_doc_id ON reminders(doc_id);"
    "INSERT INTO reminders VALUES ('r-1', 'doc-1', '2030-01-01T00:00:00Z');"
    "INSERT INTO _migrations (version, description, applied_at) VALUES (23, 'reminders', '2030-01-01T00:00:00Z');"
    "COMMIT;";

TEST(SchemaChange, AMigrationByTheDesktopApplicationChangesNoAnswer) {
    TempDir dir;
    auto db = (dir.path() / "cartulo.db").string();
    testing::write_vault(db);
    const std::vector<std::pair<std::string, json>> reads = {
        {"list_documents", json::object()},
        {"list_documents", {{"tag_id", "tag-1"}, {"sort_by", "filename"}}},
        {"get_document", {{"doc_id", "doc-4"}}},
        {"get_document_tags", {{"doc_id", "doc-4"}}},
        {"search_documents", {{"query", "electricity"}}},
        {"search_documents", {{"query", "Energy"}}},
        {"list_tags", json::object()},
        {"list_contacts", json::object()},
        {"list_categories", json::object()},
        {"list_vaults", json::object()},
    };
    ToolSession server(db, (dir.path() / "stderr").string());
    std::vector<std::string> before;
    for (const auto& [tool, arguments] : reads) before.push_back(server.call(tool, arguments));
    for (const std::string& text : before) ASSERT_FALSE(text.starts_with("Error")) << text;

    // The migration commits while the reads go on; each read answers as before, whichever
    // schema it met.
    std::atomic<bool> migrated = false;
    std::string migration_error;
    std::thread desktop([&] {
        sqlite3* conn = nullptr;
        sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(conn, 5000);
        char* err = nullptr;
        if (sqlite3_exec(conn, kFutureMigration, nullptr, nullptr, &err) != SQLITE_OK) migration_error = err ? err : "?";
        sqlite3_free(err);
        sqlite3_close(conn);
        migrated = true;
    });
    int after_migration = 0;
    for (size_t i = 0; after_migration < 2 * static_cast<int>(reads.size()); i = (i + 1) % reads.size()) {
        if (migrated) ++after_migration;
        auto text = server.call(reads[i].first, reads[i].second);
        if (text != before[i]) {
            ADD_FAILURE() << reads[i].first << " answered\n" << text << "\ninstead of\n" << before[i];
            break;
        }
    }
    desktop.join();
    ASSERT_EQ(migration_error, "");

    // Writes on the migrated tables take their new columns' defaults and answer as usual.
    EXPECT_TRUE(server.call("create_tag", {{"name", "new"}}).starts_with("Tag 'new' created (ID: "));
    EXPECT_EQ(server.call("update_document", {{"doc_id", "doc-1"}, {"title", "Energy bill"}}),
              "Document doc-1 updated.");
    EXPECT_EQ(server.call("delete_category", {{"category_id", "cat-2"}}), "Category cat-2 deleted.");
    EXPECT_EQ(server.call("update_contact", {{"contact_id", "contact-1"}, {"name", "Energy Company"}}),
              "Contact contact-1 updated.");
    EXPECT_EQ(server.call("list_tags"), "3 tags:\n\n- **home** \u2014 0 docs\n  ID: tag-2\n"
                                        "- **new** \u2014 0 docs\n  ID: " +
                                            query_file(db, "SELECT tag_id FROM tags WHERE name = 'new'") +
                                            "\n- **tax** \u2014 5 docs\n  ID: tag-1");
    EXPECT_EQ(server.finish(), 0);
    EXPECT_EQ(server.standard_error().find("schema"), std::string::npos) << server.standard_error();
    EXPECT_EQ(query_file(db, "SELECT icon FROM tags WHERE name = 'new'"), "star");
    EXPECT_EQ(query_file(db, "SELECT reading_minutes || language || title FROM documents WHERE doc_id = 'doc-1'"),
              "7nlEnergy bill");
    testing::expect_intact(db, "after the migration");
}

}  // namespace
}  // namespace cartulo
