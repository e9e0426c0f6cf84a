// cartulo-mcp serving while another process writes to the same database, the way the desktop
// application does: its own connection, write-ahead log, short transactions that insert,
// update and delete documents, their pages and their links.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "document_row.h"
#include "handshake.h"
#include "process.h"
#include "temp_db.h"

namespace cartulo {
namespace {

using nlohmann::json;
using testing::TempDb;

constexpr int kCalls = 2000;
constexpr int kServerDocs = 700;  // more than the calls that write, so each write has its own document

using testing::handshake;
// SQLite's words for SQLITE_BUSY, the one failure a call may end with.
const std::string kBusy = "Error: database is locked";

// One document of the server's vault or of the writer's, as SQL text.
std::string insert_document(const std::string& id, const std::string& vault) {
    return testing::insert_sql({{.doc_id = id, .vault_id = vault, .filename = id + ".pdf", .ext = "pdf", .size = 1000,
                                .content_type = "application/pdf", .status = 20}});
}

// The desktop application's side: one transaction after another until told to stop.
struct DesktopWriter {
    std::atomic<bool> stop = false;
    int committed = 0;
    std::vector<std::string> failures;  // anything but a busy database

    void run(const std::string& path) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 5000);
        exec(db, "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;");
        for (int n = 0; !stop; ++n) {
            std::string id = "desk-" + std::to_string(n), older = "desk-" + std::to_string(n - 3);
            std::string tx = "BEGIN IMMEDIATE;" + insert_document(id, "desk") +
                             "INSERT INTO document_pages (doc_id, page_number, ocr_text, ocr_confidence, extracted_at)"
                             " VALUES ('" + id + "', 1, 'invoice number " + std::to_string(n) + "', 0.9, 't'), ('" +
                             id + "', 2, 'total due', NULL, 't');"
                             "INSERT INTO document_tags (doc_id, tag_id) VALUES ('" + id + "', 'tag-desk');"
                             "INSERT INTO document_contacts (doc_id, contact_id) VALUES ('" + id + "', 'contact-desk');"
                             "UPDATE documents SET title = 'seen " + std::to_string(n) + "' WHERE doc_id = 'desk-" +
                             std::to_string(n - 1) + "';"
                             "UPDATE document_pages SET ocr_text = 'corrected' WHERE doc_id = 'desk-" +
                             std::to_string(n - 2) + "' AND page_number = 1;"
                             "DELETE FROM document_contacts WHERE doc_id = '" + older + "';"
                             "DELETE FROM documents WHERE doc_id = '" + older + "';"
                             "COMMIT;";
            if (exec(db, tx)) ++committed;
            else exec(db, "ROLLBACK;");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a person's pace, roughly
        }
        sqlite3_close(db);
    }

    bool exec(sqlite3* db, const std::string& sql) {
        char* err = nullptr;
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
        if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY) failures.push_back(err ? err : "?");
        sqlite3_free(err);
        return rc == SQLITE_OK;
    }
};

std::string call(int id, const std::string& tool, const json& arguments) {
    json request = {{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                    {"params", {{"name", tool}, {"arguments", arguments}}}};
    return request.dump() + "\n";
}

std::string query_text(TempDb& t, const std::string& sql) {
    auto stmt = t.db().prepare(sql);
    if (!stmt) return stmt.error().message;
    auto value = stmt->first([](const Row& r) { return r.text(0); });
    return value ? *value : value.error().message;
}

TEST(ConcurrentWriter, EveryCallSucceedsOrIsBusyAndAcknowledgedWritesStay) {
    TempDb t;
    std::string seed = "INSERT INTO vaults (vault_id, name, created_at, is_default) VALUES "
                       "('main', 'Main', 't', 1), ('archive', 'Archive', 't', 0), ('desk', 'Desk', 't', 0);"
                       "INSERT INTO tags (tag_id, name, created_at) VALUES ('tag-desk', 'desk', 't'), ('tag-main', 'main', 't');"
                       "INSERT INTO contacts (contact_id, name, created_at) VALUES ('contact-desk', 'Desk', 't');";
    for (int i = 0; i < kServerDocs; ++i) {
        std::string id = "srv-" + std::to_string(i);
        seed += insert_document(id, "main");
        if (i % 10 == 0) seed += "INSERT INTO document_tags VALUES ('" + id + "', 'tag-main');";
    }
    t.exec(seed);

    // A third of the calls write, each to a document of its own; the rest read, some of them
    // the writer's vault.
    std::string input = handshake;
    std::map<int, std::pair<std::string, std::string>> writes;  // id -> document, expected title or vault
    int next_doc = 0;
    for (int id = 1; id <= kCalls; ++id) {
        std::string doc = "srv-" + std::to_string(next_doc);
        switch (id % 6) {
            case 0:
                input += call(id, "update_document", {{"doc_id", doc}, {"title", "title " + std::to_string(id)}});
                writes[id] = {doc, "title " + std::to_string(id)};
                ++next_doc;
                break;
            case 1:
                input += call(id, "move_document_to_vault", {{"doc_id", doc}, {"target_vault_id", "archive"}});
                writes[id] = {doc, "archive"};
                ++next_doc;
                break;
            case 2: input += call(id, "list_documents", json::object()); break;
            case 3: input += call(id, "list_documents", {{"vault_id", "desk"}, {"search", "desk"}}); break;
            case 4: input += call(id, "get_document", {{"doc_id", "srv-" + std::to_string(id % kServerDocs)}}); break;
            case 5: input += call(id, "get_document_tags", {{"doc_id", "srv-" + std::to_string(id % 100)}}); break;
        }
    }
    ASSERT_LE(next_doc, kServerDocs);

    DesktopWriter writer;
    std::thread desktop([&] { writer.run(t.path()); });
    auto r = testing::run_process({CARTULO_MCP_BIN, "--db", t.path()}, {}, input, [](const std::string& out) {
        return std::count(out.begin(), out.end(), '\n') < kCalls + 1;  // the initialize answer and one per call
    });
    writer.stop = true;
    desktop.join();
    EXPECT_EQ(r.exit_status, 0) << r.err.substr(0, 2000);
    EXPECT_EQ(writer.failures, std::vector<std::string>{});
    EXPECT_GT(writer.committed, 0);

    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);  // the initialize answer
    std::map<int, std::string> texts;
    for (; std::getline(lines, line);) {
        json answer = json::parse(line);
        ASSERT_FALSE(answer.contains("error")) << line;
        texts[answer["id"].get<int>()] = answer["result"]["content"][0]["text"];
    }
    ASSERT_EQ(texts.size(), size_t{kCalls});
    int busy = 0;
    for (const auto& [id, text] : texts) {
        if (text == kBusy) ++busy;
        else EXPECT_FALSE(text.starts_with("Error")) << id << ": " << text;
    }
    for (const auto& [id, write] : writes) {
        if (texts[id] == kBusy) continue;
        const auto& [doc, expected] = write;
        const char* column = expected == "archive" ? "vault_id" : "title";
        EXPECT_EQ(query_text(t, std::string("SELECT ") + column + " FROM documents WHERE doc_id = '" + doc + "'"),
                  expected)
            << "call " << id << ": " << texts[id];
    }
    EXPECT_EQ(query_text(t, "PRAGMA integrity_check"), "ok");
    EXPECT_TRUE(t.db().execute("INSERT INTO document_fts(document_fts) VALUES ('integrity-check')"))
        << "the full-text index matches its pages";
    std::cerr << "writer transactions: " << writer.committed << ", busy calls: " << busy << "\n";
}

}  // namespace
}  // namespace cartulo
