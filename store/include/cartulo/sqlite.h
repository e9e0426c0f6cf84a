// A thin owner of SQLite handles: a connection, its prepared statements and a strict view of
// the current row. Every failure is an Error carrying SQLite's extended code and message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "cartulo/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace cartulo {

// The current row of a stepping statement. The readers follow one conversion rule: a value
// of another storage class than the field's is a column-type error naming the column;
// NULL is accepted only by the optional readers.
class Row {
public:
    explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

    Result<std::string> text(int col) const;
    Result<std::optional<std::string>> optional_text(int col) const;
    // A text column, NULL or a value that does not read as text taken for the empty text: for
    // fields that are searched, not shown.
    std::string text_or_empty(int col) const { return optional_text(col).value_or(std::nullopt).value_or(std::string()); }
    Result<int64_t> int64(int col) const;
    Result<std::optional<int64_t>> optional_int64(int col) const;
    Result<bool> boolean(int col) const;  // INTEGER, true for any non-zero value
    // An INTEGER that fits in 32 signed bits; a wider one is an out-of-range error.
    Result<int32_t> int32(int col) const;
    // A REAL, or an INTEGER converted to floating point.
    Result<double> number(int col) const;
    Result<std::optional<double>> optional_number(int col) const;
    bool is_null(int col) const;

    // Reads consecutive columns from `first` into `fields`, each with the reader its type
    // calls for (double reads as number); the first bad column fails the row.
    template <class... Fields>
    Status read(int first, Fields&... fields) const {
        Status status;
        int col = first;
        ((status = status ? read_into(col++, fields) : status), ...);
        return status;
    }

private:
    template <class T>
    static Status store(Result<T> value, T& field) {
        if (!value) return std::unexpected(std::move(value.error()));
        field = std::move(*value);
        return {};
    }
    Status read_into(int col, std::string& f) const { return store(text(col), f); }
    Status read_into(int col, std::optional<std::string>& f) const { return store(optional_text(col), f); }
    Status read_into(int col, int64_t& f) const { return store(int64(col), f); }
    Status read_into(int col, std::optional<int64_t>& f) const { return store(optional_int64(col), f); }
    Status read_into(int col, bool& f) const { return store(boolean(col), f); }
    Status read_into(int col, int32_t& f) const { return store(int32(col), f); }
    Status read_into(int col, double& f) const { return store(number(col), f); }
    Status read_into(int col, std::optional<double>& f) const { return store(optional_number(col), f); }

    Error type_error(int col) const;
    sqlite3_stmt* stmt_;
};

// A record whose listed members are read from consecutive columns, starting at `first`.
template <class T, class... Fields>
Result<T> read_record(const Row& row, int first, Fields T::*... fields) {
    T record{};
    if (auto read = row.read(first, (record.*fields)...); !read) return std::unexpected(read.error());
    return record;
}

class Statement {
public:
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameters are numbered from 1. A bind that fails (an index the statement does not have,
    // no memory) is kept and reported by the next step, so no parameter is left NULL unnoticed.
    Statement& bind(int index, std::string_view value);
    Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
    Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
    Statement& bind(int index, int64_t value);
    Statement& bind(int index, int value) { return bind(index, int64_t{value}); }
    Statement& bind(int index, double value);
    Statement& bind(int index, const std::optional<std::string>& value);
    Statement& bind_null(int index);

    // Advances to the next row: true while there is one, false once done.
    Result<bool> step();
    Row row() const { return Row(stmt_); }
    // Runs to completion and returns the number of rows the statement changed.
    Result<int64_t> execute();

    // Hands each row in turn to `visit`, which returns nothing (every row is visited), a bool
    // (false stops) or a Status (a failure stops and is returned). The statement is reset
    // afterwards, as `first` resets it, so a run stopped early holds no transaction.
    template <class Visit>
    Status each(Visit visit) {
        using Returned = std::invoke_result_t<Visit&, const Row&>;
        Status status;
        for (;;) {
            auto more = step();
            if (!more) status = std::unexpected(more.error());
            if (!more || !*more) break;
            if constexpr (std::is_void_v<Returned>) {
                visit(row());
            } else if constexpr (std::is_same_v<Returned, bool>) {
                if (!visit(row())) break;
            } else if (status = visit(row()); !status) {
                break;
            }
        }
        reset();
        return status;
    }

    // Hands the first row, if there is one, to `visit` and steps no further: for a statement of
    // one row at most, whose end need not be stepped to. Reset afterwards.
    template <class Visit>
    Status first_row(Visit visit) {
        return each([&](const Row& row) {
            visit(row);
            return false;
        });
    }

    // Reads every row with `read`; the first failing row fails the whole list.
    template <class Read>
    auto collect(Read read) -> Result<std::vector<typename std::invoke_result_t<Read, const Row&>::value_type>> {
        std::vector<typename std::invoke_result_t<Read, const Row&>::value_type> out;
        auto all = each([&](const Row& row) -> Status {
            auto item = read(row);
            if (!item) return std::unexpected(std::move(item.error()));
            out.push_back(std::move(*item));
            return {};
        });
        if (!all) return std::unexpected(std::move(all.error()));
        return out;
    }

    // Reads the first row with `read`; no row is Error::no_rows. The statement is reset
    // afterwards: left mid-way it would hold its read transaction open, and a later write on
    // the connection would then fail at once with SQLITE_BUSY_SNAPSHOT whenever another
    // process had written in between, instead of waiting out the busy timeout.
    template <class Read>
    auto first(Read read) -> std::invoke_result_t<Read, const Row&> {
        auto more = step();
        if (!more) return std::unexpected(more.error());
        if (!*more) return std::unexpected(Error::no_rows());
        auto value = read(row());
        reset();
        return value;
    }

    // Ends the current run so the statement holds no transaction; bindings stay.
    void reset();

    sqlite3_stmt* handle() const { return stmt_; }

private:
    Error last_error() const;
    void check_bind(int rc);
    sqlite3* db_;
    sqlite3_stmt* stmt_;
    std::optional<Error> bind_error_;
};

class Connection {
public:
    // Opens `path` with the given sqlite3_open_v2 flags and busy timeout.
    static Result<Connection> open(const std::string& path, int flags, int busy_timeout_ms);

    Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Prepares the one statement of `sql`, which may end in semicolons, white space and
    // comments; text holding a second statement is an invalid-argument error.
    Result<Statement> prepare(std::string_view sql);
    // Runs one statement without parameters, ignoring any rows it yields.
    Status execute(std::string_view sql);
    // Whether a transaction is open (BEGIN without its COMMIT or ROLLBACK yet).
    bool in_transaction() const;
    sqlite3* handle() const { return db_; }

private:
    explicit Connection(sqlite3* db) : db_(db) {}
    Error last_error() const;
    sqlite3* db_;
};

// Backslash-escapes \, % and _ so that a LIKE pattern declaring ESCAPE '\' matches `text`
// literally.
std::string escape_like(std::string_view text);

// The most values one "IN (...)" list binds, well inside SQLite's limit on the parameters of a
// statement (999 before 3.32): longer lists are looked up in batches of this many.
inline constexpr size_t in_list_most = 500;

// The parameters of an "IN (...)" list of `count` values, numbered from `first`: "?2, ?3, ?4".
std::string in_list(int first, size_t count);

// Runs `read`, which returns a Result, in one read transaction, so that all its statements see
// the same state of the database. Inside a transaction already open it only runs `read`.
template <class Read>
auto in_one_snapshot(Connection& db, Read read) -> decltype(read()) {
    if (db.in_transaction()) return read();
    if (auto begun = db.execute("BEGIN"); !begun) return std::unexpected(begun.error());
    auto result = read();
    // Nothing was written, so ending the transaction either way loses nothing.
    if (!db.execute("COMMIT")) (void)db.execute("ROLLBACK");
    return result;
}

}  // namespace cartulo
