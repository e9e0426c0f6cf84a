// The error value of every store operation: SQLite's extended result code and its own
// message, or one of the few errors of our own. It prints as the message a user sees.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace cartulo {

struct Error {
    enum class Kind { sqlite, column_type, no_rows, invalid_argument, out_of_range };

    Kind kind = Kind::sqlite;
    int code = 0;  // SQLite's extended result code when kind is sqlite, else 0
    std::string message;

    static Error sqlite(int code, std::string message) { return {Kind::sqlite, code, std::move(message)}; }
    static Error no_rows() { return {Kind::no_rows, 0, "Query returned no rows"}; }
    static Error invalid_argument(std::string message) { return {Kind::invalid_argument, 0, std::move(message)}; }
    // `type_name` is SQLite's storage class as written in the message: Null, Integer, Real, Text, Blob.
    static Error column_type(int index, std::string_view name, std::string_view type_name);
    // An INTEGER column value too wide for the field that reads it.
    static Error out_of_range(int index, int64_t value) {
        return {Kind::out_of_range, 0,
                "Integer " + std::to_string(value) + " out of range at index " + std::to_string(index)};
    }

    const std::string& what() const { return message; }
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

}  // namespace cartulo
