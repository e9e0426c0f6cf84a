#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cartulo/db.h"
#include "cartulo/embeddings.h"
#include "document_row.h"
#include "temp_db.h"

namespace cartulo {
namespace {

using testing::TempDb;
using testing::TempDir;
using testing::capture_stderr;

std::vector<std::string> column(Connection& db, const std::string& sql) {
    auto stmt = db.prepare(sql);
    EXPECT_TRUE(stmt) << sql << ": " << stmt.error().message;
    if (!stmt) return {};
    auto rows = stmt->collect([](const Row& r) -> Result<std::string> {
        if (r.is_null(0)) return std::string("NULL");
        auto i = r.int64(0);
        if (i) return std::to_string(*i);
        return r.text(0);
    });
    EXPECT_TRUE(rows) << sql;
    return rows ? *rows : std::vector<std::string>{};
}

int64_t count(Connection& db, const std::string& sql) { return std::stoll(column(db, sql).at(0)); }

TEST(SplitStatements, FollowsTheLineRules) {
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string sql;
        V expected;
    };
    const Case cases[] = {
        {"comment-only text yields nothing", "-- one\n  -- two\n\n", V{}},
        {"trailing comment dropped, multi-line statement joined",
         "-- header\nCREATE TABLE t ( -- the table\n  a INTEGER,\n  b TEXT\n);\n",
         V{"CREATE TABLE t ( a INTEGER, b TEXT )"}},
        {"two statements on a line", "CREATE TABLE a (x); CREATE TABLE b (y);", V{"CREATE TABLE a (x)", "CREATE TABLE b (y)"}},
        {"last statement needs no semicolon", "SELECT 1;\nSELECT 2", V{"SELECT 1", "SELECT 2"}},
        {"carriage returns dropped", "SELECT 1\r\n;\r\n", V{"SELECT 1"}},
        {"trigger keeps inner semicolons and loses the last",
         "-- c\nCREATE TABLE t (a);\nCREATE TRIGGER tr AFTER INSERT ON t BEGIN\n  INSERT INTO u VALUES (1);\n"
         "  INSERT INTO u VALUES (2);\nEND;\n",
         V{"CREATE TABLE t (a)",
           "CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO u VALUES (1); INSERT INTO u VALUES (2); END"}},
        {"begin in any case starts a trigger", "create trigger x after delete on t begin\n delete from u;\nend;",
         V{"create trigger x after delete on t begin delete from u; end"}},
        {"a statement after a trigger", "CREATE TRIGGER x BEGIN SELECT 1; END;\nSELECT 2;",
         V{"CREATE TRIGGER x BEGIN SELECT 1; END", "SELECT 2"}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_statements(c.sql), c.expected) << c.name;
}

TEST(SplitStatements, CountsOfTheMigrationList) {
    const std::vector<size_t> expected{9, 12, 1, 1, 7, 1, 1, 0, 1, 6, 2, 6, 2, 1, 1, 3, 1, 1, 1, 1, 6, 1};
    std::vector<size_t> counts;
    int version = 0;
    for (const Migration& m : migrations()) {
        EXPECT_EQ(m.version, ++version);
        counts.push_back(split_statements(m.sql).size());
    }
    EXPECT_EQ(counts, expected);
}

TEST(InitDb, NewFileGetsAllMigrationsWithProgressLines) {
    TempDir dir;
    auto path = (dir.path() / "new.db").string();
    std::string err = capture_stderr([&] { ASSERT_TRUE(init_db(path)); });
    std::string expected;
    for (const Migration& m : migrations())
        expected += "Running migration " + std::to_string(m.version) + ": " + std::string(m.description) + "\n";
    EXPECT_EQ(err, expected);

    auto db = init_db(path);
    ASSERT_TRUE(db);
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM _migrations"), 22);
    auto descriptions = column(*db, "SELECT description FROM _migrations ORDER BY version");
    for (const Migration& m : migrations()) EXPECT_EQ(descriptions.at(m.version - 1), m.description);
    EXPECT_EQ(column(*db, "SELECT value FROM settings WHERE key = 'brand_assets_auto_fetch'"),
              std::vector<std::string>{"true"});
    EXPECT_EQ(column(*db, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    EXPECT_EQ(column(*db, "PRAGMA foreign_keys"), std::vector<std::string>{"1"});
    // RFC 3339 UTC with +00:00 and 0, 3, 6 or 9 fractional digits.
    for (const std::string& t : column(*db, "SELECT applied_at FROM _migrations")) {
        EXPECT_TRUE(t.ends_with("+00:00")) << t;
        size_t len = t.size() - 6;
        EXPECT_TRUE(len == 19 || len == 23 || len == 26 || len == 29) << t;
    }
}

TEST(InitDb, UpToDateDatabaseRunsNothingAndSaysNothing) {
    TempDb t;
    auto path = t.path();
    std::string err = capture_stderr([&] { ASSERT_TRUE(init_db(path)); });
    EXPECT_EQ(err, "");
}

TEST(InitDb, LegacyDatabaseGetsLegacyRowThenTheRest) {
    TempDir dir;
    auto path = (dir.path() / "legacy.db").string();
    {
        auto raw = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 5000);  // read-write, create
        ASSERT_TRUE(raw);
        for (const std::string& sql : split_statements(migrations()[0].sql)) ASSERT_TRUE(raw->execute(sql));
    }
    std::string err = capture_stderr([&] { ASSERT_TRUE(init_db(path)); });
    EXPECT_EQ(err.find("Running migration 1:"), std::string::npos);
    EXPECT_NE(err.find("Running migration 2:"), std::string::npos);
    auto db = init_db(path);
    ASSERT_TRUE(db);
    EXPECT_EQ(column(*db, "SELECT description FROM _migrations WHERE version = 1"),
              std::vector<std::string>{"initial schema (legacy)"});
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM _migrations"), 22);
}

TEST(InitDb, OnlyTheHighestAppliedVersionCounts) {
    TempDir dir;
    auto path = (dir.path() / "gap.db").string();
    {
        auto raw = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 5000);
        ASSERT_TRUE(raw);
        // Versions 1-5 and 7 applied; 6 (the title column) missing.
        std::vector<Migration> partial;
        for (const Migration& m : migrations())
            if (m.version <= 7 && m.version != 6) partial.push_back(m);
        capture_stderr([&] { ASSERT_TRUE(apply_migrations(*raw, partial)); });
    }
    auto db = init_db(path);
    ASSERT_TRUE(db);
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM _migrations WHERE version = 6"), 0);
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM pragma_table_info('documents') WHERE name = 'title'"), 0);
    EXPECT_EQ(count(*db, "SELECT MAX(version) FROM _migrations"), 22);
}

TEST(InitDb, UnreadableLedgerVersionStopsInsteadOfRerunningEverything) {
    TempDir dir;
    auto db = Connection::open((dir.path() / "odd.db").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 5000);
    ASSERT_TRUE(db);
    // A version the probe cannot read as an integer; taken as 0, every migration would run again.
    ASSERT_TRUE(db->execute("CREATE TABLE _migrations (version TEXT, description TEXT, applied_at TEXT)"));
    ASSERT_TRUE(db->execute("INSERT INTO _migrations VALUES ('v23', 'odd', 't')"));
    const Migration next[] = {{1, "first", "CREATE TABLE extra_b (x);"}};
    Status result;
    std::string err = capture_stderr([&] { result = apply_migrations(*db, next); });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Error::Kind::column_type);
    EXPECT_EQ(err, "");
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'extra_b'"), 0);
}

TEST(InitDb, FailedMigrationKeepsEarlierStatementsAndCompletesLater) {
    TempDb t;
    Connection& db = t.db();
    const Migration failing[] = {{23, "extra", "CREATE TABLE extra_a (x);\nINSERT INTO missing_table VALUES (1);"}};
    Status result;
    capture_stderr([&] { result = apply_migrations(db, failing); });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "no such table: missing_table");
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM _migrations WHERE version = 23"), 0);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'extra_a'"), 1);

    // Once the cause is gone the migration runs again from its first statement.
    t.exec("CREATE TABLE missing_table (x);");
    capture_stderr([&] { result = apply_migrations(db, failing); });
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM _migrations WHERE version = 23"), 1);
}

TEST(Schema, TablesMatchTheStoredFormat) {
    TempDb t;
    // name|type|notnull|default|pk per column, in declaration order.
    const std::map<std::string, std::vector<std::string>> expected{
        {"vaults", {"vault_id|TEXT|0||1", "name|TEXT|1||0", "created_at|TEXT|1||0", "is_default|INTEGER|1|0|0",
                    "icon|TEXT|0||0", "owner_name|TEXT|0|NULL|0"}},
        {"documents",
         {"doc_id|TEXT|0||1", "vault_id|TEXT|1||0", "filename|TEXT|1||0", "ext|TEXT|1|''|0",
          "relative_path|TEXT|1||0", "size|INTEGER|1|0|0", "content_type|TEXT|1|'application/octet-stream'|0",
          "created_at|TEXT|1||0", "modified_at|TEXT|1||0", "imported_at|TEXT|1||0", "status|INTEGER|1|0|0",
          "deleted_at|TEXT|0||0", "is_favorite|INTEGER|1|0|0", "category_id|TEXT|0||0", "folder_id|TEXT|0||0",
          "summary|TEXT|0||0", "title|TEXT|0||0", "recipient|TEXT|0||0", "sync_status|TEXT|0|'local_only'|0",
          "remote_id|TEXT|0||0", "synced_at|TEXT|0||0", "encrypted_dk|TEXT|0||0", "chunk_count|INTEGER|0|0|0",
          "document_date|TEXT|0||0", "ai_suggestions|TEXT|0||0"}},
        {"tags", {"tag_id|TEXT|0||1", "name|TEXT|1||0", "color|TEXT|0||0", "created_at|TEXT|0||0",
                  "remote_id|TEXT|0||0", "synced_at|TEXT|0||0"}},
        {"document_tags", {"doc_id|TEXT|1||1", "tag_id|TEXT|1||2"}},
        {"categories", {"category_id|TEXT|0||1", "name|TEXT|1||0", "icon|TEXT|0||0", "color|TEXT|0||0",
                        "sort_order|INTEGER|1|0|0", "remote_id|TEXT|0||0", "synced_at|TEXT|0||0"}},
        {"folders", {"folder_id|TEXT|0||1", "name|TEXT|1||0", "parent_id|TEXT|0||0", "color|TEXT|0||0",
                     "sort_order|INTEGER|1|0|0", "created_at|TEXT|1||0"}},
        {"contacts",
         {"contact_id|TEXT|0||1", "name|TEXT|1||0", "email|TEXT|0||0", "phone|TEXT|0||0", "company|TEXT|0||0",
          "notes|TEXT|0||0", "created_at|TEXT|1||0", "remote_id|TEXT|0||0", "synced_at|TEXT|0||0",
          "brand_asset_id|TEXT|0||0", "logo_path|TEXT|0||0", "logo_status|TEXT|0|'pending'|0",
          "logo_domain|TEXT|0||0", "logo_attempted_at|TEXT|0||0"}},
        {"document_contacts", {"doc_id|TEXT|1||1", "contact_id|TEXT|1||2"}},
        {"document_pages", {"doc_id|TEXT|1||1", "page_number|INTEGER|1|0|2", "ocr_text|TEXT|1||0",
                            "ocr_confidence|REAL|0||0", "extracted_at|TEXT|1||0"}},
        {"document_chunks", {"chunk_id|INTEGER|0||1", "doc_id|TEXT|1||0", "page_number|INTEGER|1|0|0",
                             "chunk_index|INTEGER|1||0", "chunk_text|TEXT|1||0", "char_start|INTEGER|1||0",
                             "char_end|INTEGER|1||0", "created_at|TEXT|1||0"}},
        {"settings", {"key|TEXT|0||1", "value|TEXT|1||0"}},
        {"sync_queue", {"queue_id|INTEGER|0||1", "doc_id|TEXT|0||0", "entity_type|TEXT|1|'document'|0",
                        "entity_id|TEXT|0||0", "operation|TEXT|1||0", "status|TEXT|1|'pending'|0",
                        "created_at|TEXT|1||0", "attempted_at|TEXT|0||0", "error|TEXT|0||0",
                        "retry_count|INTEGER|0|0|0"}},
        {"document_actions", {"action_id|TEXT|0||1", "doc_id|TEXT|1||0", "title|TEXT|1||0", "due_date|TEXT|0||0",
                              "is_completed|INTEGER|1|0|0", "completed_at|TEXT|0||0",
                              "ai_suggested|INTEGER|1|0|0", "created_at|TEXT|1||0", "sort_order|INTEGER|1|0|0"}},
        {"ai_corrections", {"id|INTEGER|0||1", "field|TEXT|1||0", "ai_suggested|TEXT|1||0", "user_chose|TEXT|0||0",
                            "was_correct|INTEGER|1|0|0", "created_at|TEXT|1||0"}},
        {"_migrations", {"version|INTEGER|0||1", "description|TEXT|1||0", "applied_at|TEXT|1||0"}},
    };
    for (const auto& [table, columns] : expected) {
        auto actual = column(t.db(), "SELECT name || '|' || type || '|' || \"notnull\" || '|' || "
                                     "COALESCE(dflt_value, '') || '|' || pk FROM pragma_table_info('" + table + "')");
        EXPECT_EQ(actual, columns) << table;
    }

    // Foreign keys: table, from, referenced table and column, on delete.
    auto fks = column(t.db(),
                      "SELECT m.name || '.' || f.\"from\" || '->' || f.\"table\" || '.' || f.\"to\" || ' ' || f.on_delete "
                      "FROM sqlite_master m, pragma_foreign_key_list(m.name) f WHERE m.type = 'table' "
                      "ORDER BY 1");
    EXPECT_EQ(fks, (std::vector<std::string>{
                       "document_actions.doc_id->documents.doc_id CASCADE",
                       "document_chunks.doc_id->documents.doc_id CASCADE",
                       "document_contacts.contact_id->contacts.contact_id CASCADE",
                       "document_contacts.doc_id->documents.doc_id CASCADE",
                       "document_pages.doc_id->documents.doc_id CASCADE",
                       "document_tags.doc_id->documents.doc_id CASCADE",
                       "document_tags.tag_id->tags.tag_id CASCADE",
                       "documents.vault_id->vaults.vault_id NO ACTION",
                       "folders.parent_id->folders.folder_id CASCADE",
                   }));

    // Named indexes with the one column each covers; unique constraints are automatic indexes.
    auto indexes = column(t.db(),
                          "SELECT m.name || ' ' || m.tbl_name || '(' || i.name || ')' FROM sqlite_master m, "
                          "pragma_index_info(m.name) i WHERE m.type = 'index' AND m.name NOT LIKE 'sqlite_%' ORDER BY 1");
    EXPECT_EQ(indexes, (std::vector<std::string>{
                           "idx_contacts_logo_status contacts(logo_status)",
                           "idx_document_actions_completed document_actions(is_completed)",
                           "idx_document_actions_doc_id document_actions(doc_id)",
                           "idx_document_chunks_doc_id document_chunks(doc_id)",
                           "idx_documents_category_id documents(category_id)",
                           "idx_documents_content_type documents(content_type)",
                           "idx_documents_deleted_at documents(deleted_at)",
                           "idx_documents_filename documents(filename)",
                           "idx_documents_folder_id documents(folder_id)",
                           "idx_documents_imported_at documents(imported_at)",
                           "idx_documents_is_favorite documents(is_favorite)",
                           "idx_documents_sync_status documents(sync_status)",
                           "idx_documents_vault_id documents(vault_id)",
                           "idx_folders_parent_id folders(parent_id)",
                           "idx_sync_queue_status sync_queue(status)",
                       }));
    EXPECT_EQ(column(t.db(), "SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"),
              (std::vector<std::string>{"document_pages_ad", "document_pages_ai", "document_pages_au"}));
    EXPECT_EQ(column(t.db(), "SELECT COUNT(*) FROM pragma_table_info('document_fts')"),
              std::vector<std::string>{"3"});
}

TEST(Schema, FullTextIndexFollowsInsertsUpdatesAndDeletes) {
    TempDb t;
    t.exec("INSERT INTO vaults (vault_id, name, created_at) VALUES ('v', 'V', 't');" +
           testing::insert_sql({{.doc_id = "d1", .vault_id = "v", .filename = "a.pdf"},
                                {.doc_id = "d2", .vault_id = "v", .filename = "b.pdf"}}) +
        "INSERT INTO document_pages (doc_id, page_number, ocr_text, extracted_at) VALUES "
        "('d1', 1, 'invoice from the plumber', 't'), ('d1', 2, 'second page', 't'), ('d2', 1, 'tax return', 't');");
    auto hits = [&](const char* phrase) {
        return column(t.db(), std::string("SELECT p.doc_id || ':' || p.page_number FROM document_fts f JOIN "
                                          "document_pages p ON p.rowid = f.rowid WHERE document_fts MATCH '\"") +
                                  phrase + "\"' ORDER BY 1");
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(hits("plumber"), V{"d1:1"});

    // An updated page is found by its new text, at its own row, and no longer by the old.
    t.exec("UPDATE document_pages SET ocr_text = 'receipt for the electrician' WHERE doc_id = 'd1' AND page_number = 1;");
    EXPECT_EQ(hits("electrician"), V{"d1:1"});
    EXPECT_EQ(hits("plumber"), V{});
    EXPECT_EQ(hits("tax return"), V{"d2:1"});

    // Deleting a document removes its pages from the index through the cascade.
    t.exec("DELETE FROM documents WHERE doc_id = 'd1';");
    EXPECT_EQ(hits("electrician"), V{});
    EXPECT_EQ(hits("second page"), V{});
    EXPECT_EQ(column(t.db(), "SELECT COUNT(*) FROM document_fts WHERE document_fts MATCH 'tax'"), V{"1"});
}

TEST(VectorTables, CreatedOnceAndQueryable) {
    TempDb t;  // already ran init_vector_tables once
    ASSERT_TRUE(init_vector_tables(t.db()));
    std::string zero = "[" + std::string(embedding_dimension * 2 - 1, ',') + "]";
    for (size_t i = 1; i < zero.size(); i += 2) zero[i] = '0';
    auto rows = column(t.db(), "SELECT chunk_id FROM document_embeddings WHERE embedding MATCH '" + zero +
                                   "' AND k = 5");
    EXPECT_TRUE(rows.empty());
}

TEST(HelperIndexes, CreatedOnceOutsideTheLedger) {
    TempDb t;
    auto ledger = count(t.db(), "SELECT COUNT(*) FROM _migrations");
    ASSERT_TRUE(create_helper_indexes(t.db()));
    ASSERT_TRUE(create_helper_indexes(t.db()));
    EXPECT_EQ(count(t.db(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'mcp\\_idx\\_%' ESCAPE '\\'"), 10);
    EXPECT_EQ(count(t.db(), "SELECT COUNT(*) FROM _migrations"), ledger);
}

TEST(VectorTables, FailWithoutTheExtension) {
    TempDir dir;
    sqlite3_reset_auto_extension();
    auto raw = Connection::open((dir.path() / "plain.db").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 5000);
    ASSERT_TRUE(raw);
    auto made = init_vector_tables(*raw);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message, "no such module: vec0");
    // init_db registers the extension again for the connections after this one.
    TempDb t;
    EXPECT_TRUE(init_vector_tables(t.db()));
}

}  // namespace
}  // namespace cartulo
