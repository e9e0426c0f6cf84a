#include "cartulo/db.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "cartulo/clock.h"
#include "search/best_match_rank.h"
#include "search/page_rank.h"

// sqlite-vec's entry point; the extension library is linked into the program.
extern "C" int sqlite3_vec_init(sqlite3* db, char** err, const sqlite3_api_routines* api);

namespace cartulo {

namespace {

std::string_view trim(std::string_view s) {
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view trim_end(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string upper(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

void emit(std::vector<std::string>& out, std::string& collected) {
    auto stmt = trim(collected);
    if (!stmt.empty()) out.emplace_back(stmt);
    collected.clear();
}

// Statements that ran before (an interrupted migration, a legacy schema, a second process)
// fail with these on a rerun; the schema they wanted is already there.
bool is_tolerated(const Error& err) {
    auto msg = lower(err.message);
    return msg.find("duplicate column") != std::string::npos || msg.find("already exists") != std::string::npos;
}

Status insert_ledger_row(Connection& db, int version, std::string_view description) {
    auto stmt = db.prepare("INSERT INTO _migrations (version, description, applied_at) VALUES (?1, ?2, ?3)");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, version).bind(2, description).bind(3, now_rfc3339());
    if (auto done = stmt->execute(); !done) return std::unexpected(done.error());
    return {};
}

Result<int64_t> query_count(Connection& db, std::string_view sql) {
    auto stmt = db.prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    return stmt->first([](const Row& r) { return r.int64(0); });
}

}  // namespace

std::vector<std::string> split_statements(std::string_view sql) {
    std::vector<std::string> out;
    std::string collected;
    bool in_trigger = false;
    while (!sql.empty()) {
        auto nl = sql.find('\n');
        std::string_view line = sql.substr(0, nl);
        sql = nl == std::string_view::npos ? std::string_view{} : sql.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        auto trimmed = trim(line);
        if (trimmed.empty() || trimmed.starts_with("--")) continue;
        std::string_view code = trimmed.substr(0, trimmed.find("--"));

        auto code_upper = upper(code);
        if (in_trigger || code_upper.find("BEGIN") != std::string::npos) {
            collected += ' ';
            collected += code;
            if (trim_end(code_upper).ends_with("END;")) {
                auto stmt = trim(collected);
                if (stmt.ends_with(';')) stmt.remove_suffix(1);
                collected = std::string(trim(stmt));
                emit(out, collected);
                in_trigger = false;
            } else {
                in_trigger = true;
            }
            continue;
        }

        for (;;) {
            auto semi = code.find(';');
            auto piece = trim(code.substr(0, semi));
            if (!piece.empty()) {
                if (!collected.empty()) collected += ' ';
                collected += piece;
            }
            if (semi == std::string_view::npos) break;
            emit(out, collected);
            code.remove_prefix(semi + 1);
        }
    }
    emit(out, collected);
    return out;
}

Status apply_migrations(Connection& db, std::span<const Migration> list) {
    if (auto made = db.execute(
            "CREATE TABLE IF NOT EXISTS _migrations (version INTEGER PRIMARY KEY, description TEXT NOT NULL, "
            "applied_at TEXT NOT NULL)");
        !made)
        return made;

    // A probe that fails stops the run: read as 0, it would apply every migration again.
    auto tables = query_count(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='documents'");
    if (!tables) return std::unexpected(tables.error());
    auto ledger_rows = query_count(db, "SELECT COUNT(*) FROM _migrations");
    if (!ledger_rows) return std::unexpected(ledger_rows.error());
    if (*tables > 0 && *ledger_rows == 0) {
        auto stmt = db.prepare(
            "INSERT INTO _migrations (version, description, applied_at) VALUES (1, 'initial schema (legacy)', ?1)");
        if (!stmt) return std::unexpected(stmt.error());
        stmt->bind(1, now_rfc3339());
        if (auto done = stmt->execute(); !done) return std::unexpected(done.error());
    }

    // Only the highest applied version counts: a gap below it is never filled.
    auto current = query_count(db, "SELECT COALESCE(MAX(version), 0) FROM _migrations");
    if (!current) return std::unexpected(current.error());
    for (const Migration& m : list) {
        if (m.version <= *current) continue;
        std::fprintf(stderr, "Running migration %d: %.*s\n", m.version, static_cast<int>(m.description.size()),
                     m.description.data());
        for (const std::string& sql : split_statements(m.sql)) {
            auto done = db.execute(sql);
            if (!done && !is_tolerated(done.error())) return done;
        }
        if (auto ledger = insert_ledger_row(db, m.version, m.description); !ledger) return ledger;
    }
    return {};
}

namespace {

// Opens `path` with sqlite-vec registered, the page cache the tools want and the ranking
// function of the search.
Result<Connection> open_connection(const std::string& path, int flags) {
    // SQLite ignores a second registration of the same entry point.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(sqlite3_vec_init));

    if (path.find('\0') != std::string::npos)
        return std::unexpected(Error::invalid_argument("database path contains a NUL byte"));
    auto db = Connection::open(path, flags | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, 5000);
    if (!db) return db;
    // A page of a listing reads a few pages for each of its hundred documents, scattered over
    // the file of a large vault; the default 2 MiB holds less than that, and every call would
    // read them all from the file again. SQLite takes the memory only as pages are read.
    if (auto cache = db->execute("PRAGMA cache_size = -16384"); !cache) return std::unexpected(cache.error());
    if (auto ranked = register_page_rank(db->handle()); !ranked) return std::unexpected(ranked.error());
    if (auto ranked = search::register_best_match_rank(db->handle()); !ranked) return std::unexpected(ranked.error());
    return db;
}

}  // namespace

Result<Connection> init_db(const std::string& path) {
    auto db = open_connection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!db) return db;
    if (auto wal = db->execute("PRAGMA journal_mode = WAL"); !wal) return std::unexpected(wal.error());
    if (auto fk = db->execute("PRAGMA foreign_keys = ON"); !fk) return std::unexpected(fk.error());
    if (auto applied = apply_migrations(*db, migrations()); !applied) return std::unexpected(applied.error());
    return db;
}

Result<Connection> open_reader(const std::string& path) { return open_connection(path, SQLITE_OPEN_READONLY); }

}  // namespace cartulo
