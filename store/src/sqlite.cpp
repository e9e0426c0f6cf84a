#include "cartulo/sqlite.h"

#include <sqlite3.h>

namespace cartulo {

Error Error::column_type(int index, std::string_view name, std::string_view type_name) {
    return {Kind::column_type, 0,
            "Invalid column type " + std::string(type_name) + " at index: " + std::to_string(index) +
                ", name: " + std::string(name)};
}

namespace {

std::string_view storage_class_name(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "Integer";
        case SQLITE_FLOAT: return "Real";
        case SQLITE_TEXT: return "Text";
        case SQLITE_BLOB: return "Blob";
        default: return "Null";
    }
}

std::string column_text(sqlite3_stmt* stmt, int col) {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    return std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt, col)));
}

}  // namespace

// --- Row ---------------------------------------------------------------------------------

Error Row::type_error(int col) const {
    const char* name = sqlite3_column_name(stmt_, col);
    return Error::column_type(col, name ? name : "", storage_class_name(sqlite3_column_type(stmt_, col)));
}

bool Row::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

Result<std::string> Row::text(int col) const {
    if (sqlite3_column_type(stmt_, col) != SQLITE_TEXT) return std::unexpected(type_error(col));
    return column_text(stmt_, col);
}

Result<std::optional<std::string>> Row::optional_text(int col) const {
    switch (sqlite3_column_type(stmt_, col)) {
        case SQLITE_NULL: return std::optional<std::string>{};
        case SQLITE_TEXT: return std::optional<std::string>{column_text(stmt_, col)};
        default: return std::unexpected(type_error(col));
    }
}

Result<int64_t> Row::int64(int col) const {
    if (sqlite3_column_type(stmt_, col) != SQLITE_INTEGER) return std::unexpected(type_error(col));
    return sqlite3_column_int64(stmt_, col);
}

Result<std::optional<int64_t>> Row::optional_int64(int col) const {
    switch (sqlite3_column_type(stmt_, col)) {
        case SQLITE_NULL: return std::optional<int64_t>{};
        case SQLITE_INTEGER: return std::optional<int64_t>{sqlite3_column_int64(stmt_, col)};
        default: return std::unexpected(type_error(col));
    }
}

Result<bool> Row::boolean(int col) const {
    auto v = int64(col);
    if (!v) return std::unexpected(v.error());
    return *v != 0;
}

Result<int32_t> Row::int32(int col) const {
    auto v = int64(col);
    if (!v) return std::unexpected(v.error());
    if (*v < INT32_MIN || *v > INT32_MAX) return std::unexpected(Error::out_of_range(col, *v));
    return static_cast<int32_t>(*v);
}

Result<std::optional<double>> Row::optional_number(int col) const {
    if (is_null(col)) return std::optional<double>{};
    auto v = number(col);
    if (!v) return std::unexpected(v.error());
    return std::optional<double>{*v};
}

Result<double> Row::number(int col) const {
    switch (sqlite3_column_type(stmt_, col)) {
        case SQLITE_FLOAT:
        case SQLITE_INTEGER: return sqlite3_column_double(stmt_, col);
        default: return std::unexpected(type_error(col));
    }
}

// --- Statement ---------------------------------------------------------------------------

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), bind_error_(std::move(other.bind_error_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = std::exchange(other.stmt_, nullptr);
        bind_error_ = std::move(other.bind_error_);
    }
    return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, std::string_view value) {
    check_bind(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement& Statement::bind(int index, int64_t value) {
    check_bind(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

Statement& Statement::bind(int index, double value) {
    check_bind(sqlite3_bind_double(stmt_, index, value));
    return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
    return value ? bind(index, std::string_view(*value)) : bind_null(index);
}

Statement& Statement::bind_null(int index) {
    check_bind(sqlite3_bind_null(stmt_, index));
    return *this;
}

void Statement::check_bind(int rc) {
    if (rc != SQLITE_OK && !bind_error_) bind_error_ = last_error();
}

Error Statement::last_error() const {
    return Error::sqlite(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
}

Result<bool> Statement::step() {
    if (bind_error_) return std::unexpected(*bind_error_);
    switch (sqlite3_step(stmt_)) {
        case SQLITE_ROW: return true;
        case SQLITE_DONE: return false;
        default: return std::unexpected(last_error());
    }
}

void Statement::reset() { sqlite3_reset(stmt_); }

Result<int64_t> Statement::execute() {
    if (auto ran = each([](const Row&) {}); !ran) return std::unexpected(std::move(ran.error()));
    return sqlite3_changes64(db_);
}

// --- Connection --------------------------------------------------------------------------

Result<Connection> Connection::open(const std::string& path, int flags, int busy_timeout_ms) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // The handle carries the message when there is one; without a handle only the code is known.
        Error err = db ? Error::sqlite(sqlite3_extended_errcode(db), sqlite3_errmsg(db))
                       : Error::sqlite(rc, sqlite3_errstr(rc));
        sqlite3_close(db);
        return std::unexpected(std::move(err));
    }
    Connection conn(db);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busy_timeout_ms);
    return conn;
}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Connection::~Connection() { sqlite3_close_v2(db_); }

Error Connection::last_error() const {
    return Error::sqlite(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
}

Result<Statement> Connection::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail) != SQLITE_OK)
        return std::unexpected(last_error());
    if (!stmt) return std::unexpected(Error::invalid_argument("no statement in SQL text"));
    Statement first(db_, stmt);
    // SQLite compiles the first statement only; a second one would silently never run.
    const std::string_view rest = sql.substr(static_cast<size_t>(tail - sql.data()));
    if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos) {
        sqlite3_stmt* next = nullptr;
        const int rc = sqlite3_prepare_v2(db_, rest.data(), static_cast<int>(rest.size()), &next, nullptr);
        sqlite3_finalize(next);
        if (rc != SQLITE_OK || next) return std::unexpected(Error::invalid_argument("more than one statement in SQL text"));
    }
    return first;
}

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

Status Connection::execute(std::string_view sql) {
    auto stmt = prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    auto done = stmt->execute();
    if (!done) return std::unexpected(done.error());
    return {};
}

std::string escape_like(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    return out;
}

std::string in_list(int first, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (i) out += ", ";
        out += "?" + std::to_string(first + static_cast<int>(i));
    }
    return out;
}

}  // namespace cartulo
