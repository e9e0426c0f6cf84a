// What the fault tests share: a small vault to serve, a cartulo-mcp child driven one tool call
// at a time (so that the test can change the database or its file system between calls), and
// the two integrity checks that show nothing half-written is left.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "document_row.h"
#include "stdio_peer.h"
#include "temp_db.h"

namespace cartulo::testing {

// One vault, five documents with two pages each, two tags, a contact and two categories.
inline std::string small_vault_sql() {
    std::string sql =
        "INSERT INTO vaults (vault_id, name, created_at, is_default) VALUES ('main', 'Main', 't0', 1), "
        "('archive', 'Archive', 't0', 0);"
        "INSERT INTO tags (tag_id, name, created_at) VALUES ('tag-1', 'tax', 't0'), ('tag-2', 'home', 't0');"
        "INSERT INTO contacts (contact_id, name, created_at) VALUES ('contact-1', 'Energy Co', 't0');"
        "INSERT INTO categories (category_id, name) VALUES ('cat-1', 'Bills'), ('cat-2', 'Letters');";
    for (int i = 1; i <= 5; ++i) {
        std::string id = "doc-" + std::to_string(i);
        sql += insert_sql({{.doc_id = id, .vault_id = "main", .filename = id + ".pdf", .ext = "pdf", .size = 1000,
                            .content_type = "application/pdf", .created_at = "t0", .modified_at = "t0",
                            .imported_at = "t1", .status = 20, .category_id = "cat-1"}}) +
               "INSERT INTO document_pages (doc_id, page_number, ocr_text, ocr_confidence, extracted_at) VALUES ('" +
               id + "', 1, 'invoice number " + std::to_string(i) + " for electricity', 0.9, 't1'), ('" + id +
               "', 2, 'total due by the end of the month', 0.8, 't1');"
               "INSERT INTO document_tags VALUES ('" + id + "', 'tag-1');"
               "INSERT INTO document_contacts VALUES ('" + id + "', 'contact-1');";
    }
    return sql;
}

// A migrated vault with `sql` applied, as a lone file at `to`: everything checkpointed into it.
inline void write_vault(const std::filesystem::path& to, const std::string& sql = small_vault_sql()) {
    TempDb t;
    t.exec(sql);
    t.exec("PRAGMA wal_checkpoint(TRUNCATE);");
    std::filesystem::copy_file(t.path(), to);
}

inline std::string tool_call(int id, const std::string& tool, const nlohmann::json& arguments) {
    nlohmann::json request = {{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                              {"params", {{"name", tool}, {"arguments", arguments}}}};
    return request.dump();
}

// cartulo-mcp (the program the test target names as CARTULO_MCP_BIN) serving `db`, its
// standard error in `log`.
class ToolSession {
public:
    ToolSession(const std::string& db, std::string log)
        : log_(std::move(log)), peer_({CARTULO_MCP_BIN, "--db", db}, log_) {
        peer_.initialize();
    }

    // The answer text of one call, or the JSON-RPC error's message after "rpc error: ".
    std::string call(const std::string& tool, const nlohmann::json& arguments = nlohmann::json::object()) {
        peer_.send(tool_call(++id_, tool, arguments));
        auto answer = nlohmann::json::parse(peer_.read_line());
        if (answer.contains("error")) return "rpc error: " + answer["error"]["message"].get<std::string>();
        return answer["result"]["content"][0]["text"];
    }

    // Closes the server's input; its exit status, or -1 when it did not exit normally.
    int finish() {
        int status = peer_.finish();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string standard_error() const {
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string log_;
    Peer peer_;
    int id_ = 0;
};

// The first column of the first row of `sql` on a connection of its own, as text.
inline std::string query_file(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string out = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) out = sqlite3_errmsg(db);
        else if (int rc = sqlite3_step(stmt); rc == SQLITE_ROW)
            out = sqlite3_column_text(stmt, 0) ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)) : "NULL";
        else out = rc == SQLITE_DONE ? "no row" : sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return out;
}

// SQLite's own check of the file and the full-text index's check against its pages.
inline void expect_intact(const std::string& path, const std::string& what) {
    EXPECT_EQ(query_file(path, "PRAGMA integrity_check"), "ok") << what;
    EXPECT_EQ(query_file(path, "INSERT INTO document_fts(document_fts) VALUES ('integrity-check')"), "no row")
        << what << ": the full-text index matches its pages";
}

}  // namespace cartulo::testing
