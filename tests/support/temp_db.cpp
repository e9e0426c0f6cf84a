#include "temp_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "cartulo/db.h"
#include "cartulo/embeddings.h"
#include "cartulo/vault.h"

namespace cartulo::testing {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "cartulo-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string capture_stderr(const std::function<void()>& fn) {
    TempDir dir;
    auto file = (dir.path() / "stderr").string();
    std::fflush(stderr);
    int saved = dup(2);
    FILE* sink = std::fopen(file.c_str(), "w");
    dup2(fileno(sink), 2);
    fn();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::fclose(sink);
    std::string out;
    FILE* in = std::fopen(file.c_str(), "r");
    for (int c; (c = std::fgetc(in)) != EOF;) out += static_cast<char>(c);
    std::fclose(in);
    return out;
}

namespace {

Connection open_migrated(const std::string& path) {
    // Migration progress lines are not what these tests look at.
    Result<Connection> db = std::unexpected(Error{});
    capture_stderr([&] { db = init_db(path); });
    if (!db) {
        ADD_FAILURE() << "init_db: " << db.error().message;
        std::abort();
    }
    if (auto vec = init_vector_tables(*db); !vec) ADD_FAILURE() << "init_vector_tables: " << vec.error().message;
    return std::move(*db);
}

}  // namespace

Connection open_vault_quietly(const std::string& path) {
    std::optional<Connection> db;
    capture_stderr([&] {
        auto opened = open_vault(path);
        if (opened) db = std::move(*opened);
        else ADD_FAILURE() << "open_vault: " << opened.error().error.message;
    });
    if (!db) std::abort();
    return std::move(*db);
}

TempDb::TempDb() : store_(open_migrated((dir_.path() / "cartulo.db").string())) {}

void TempDb::exec(std::string_view sql) {
    char* err = nullptr;
    std::string text(sql);
    if (sqlite3_exec(db().handle(), text.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        ADD_FAILURE() << "SQL failed: " << (err ? err : "?") << "\n" << sql;
        sqlite3_free(err);
    }
}

std::string TempDb::scalar(const std::string& sql) {
    auto stmt = db().prepare(sql);
    if (!stmt) return stmt.error().message;
    auto more = stmt->step();
    if (!more) return more.error().message;
    if (!*more) return "no row";
    auto* text = sqlite3_column_text(stmt->handle(), 0);
    return text ? reinterpret_cast<const char*>(text) : "NULL";
}

}  // namespace cartulo::testing
