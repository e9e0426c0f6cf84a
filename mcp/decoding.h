// How "tools/call" arguments decode into an argument record, with the decoder's own words
// for the first problem ("missing field `doc_id`", "invalid type: integer `5`, expected a
// string").
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "records.h"

namespace cartulo::mcp {

// The decoder's message for a value of the wrong JSON type.
std::string invalid_type(const nlohmann::json& value, std::string_view expected);

// The first member of an object that is missing or not of the kind its check wants, in the
// decoder's words; also when the object is not an object at all.
struct MemberCheck {
    const char* name;
    bool (nlohmann::json::*is_kind)() const noexcept;
    std::string_view expected;
};
std::optional<std::string> check_members(const nlohmann::json& object, std::initializer_list<MemberCheck> checks);

// Reads one present, non-null value into a field; the error message when the type is wrong.
std::optional<std::string> read_value(const nlohmann::json& v, std::string& out);
std::optional<std::string> read_value(const nlohmann::json& v, bool& out);
std::optional<std::string> read_value(const nlohmann::json& v, int64_t& out);

template <class T>
struct IsNullable : std::false_type {
    using value_type = T;
};
template <class T>
struct IsNullable<Nullable<T>> : std::true_type {
    using value_type = T;
};

// Collects the first problem the way the decoder meets it: members are visited in key
// order and a wrong type stops it; missing required fields are noticed only afterwards, in
// declared order.
class Decoder {
public:
    explicit Decoder(const nlohmann::json& arguments) : arguments_(arguments) {}

    template <class T>
    void operator()(std::string_view name, std::string_view, T& out) {
        constexpr bool optional = IsNullable<T>::value;
        auto it = arguments_.find(name);
        if (it == arguments_.end() || (optional && it->is_null())) {
            if constexpr (optional) {
                if (it != arguments_.end()) out = T::null();
            } else if (missing_.empty()) {
                missing_ = name;
            }
            return;
        }
        typename IsNullable<T>::value_type value{};
        auto error = read_value(*it, value);
        if (!error) {
            out = std::move(value);
        } else if (type_error_key_.empty() || name < type_error_key_) {
            type_error_key_ = name;
            type_error_ = std::move(*error);
        }
    }

    std::optional<std::string> error() const;

private:
    const nlohmann::json& arguments_;
    std::string_view missing_;
    std::string_view type_error_key_;
    std::string type_error_;
};

// Decodes a "tools/call" arguments object into `Record`, or the first problem.
template <class Record>
std::expected<Record, std::string> decode(const nlohmann::json& arguments) {
    if (!arguments.is_object()) return std::unexpected(invalid_type(arguments, "a map"));
    Record record;
    Decoder decoder(arguments);
    record.fields(decoder);
    if (auto error = decoder.error()) return std::unexpected(std::move(*error));
    return record;
}

}  // namespace cartulo::mcp
