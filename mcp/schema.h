// What "tools/list" shows of a tool besides its name and description: the input schema,
// made from the argument record's field list, and the behaviour hints for hosts.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "decoding.h"

namespace cartulo::mcp {

template <class T>
struct FieldType;
template <>
struct FieldType<std::string> {
    static constexpr std::string_view schema_type = "string";
};
template <>
struct FieldType<bool> {
    static constexpr std::string_view schema_type = "boolean";
};
template <>
struct FieldType<int64_t> {
    static constexpr std::string_view schema_type = "integer";
};

template <class Record>
nlohmann::ordered_json build_schema() {
    using nlohmann::json;
    // nlohmann::json keeps object members in a std::map, so every object of the schema comes
    // out sorted in byte order of its member names, as clients expect; "required" is an array
    // and keeps declared order.
    json schema = {{"$schema", "http://json-schema.org/draft-07/schema#"}, {"title", Record::schema_title}, {"type", "object"}};
    Record record;
    record.fields([&schema]<class T>(std::string_view name, std::string_view description, T&) {
        using Value = typename IsNullable<T>::value_type;
        json property = {{"description", description}, {"type", FieldType<Value>::schema_type}};
        if constexpr (std::same_as<Value, int64_t>) property["format"] = "int64";
        if constexpr (IsNullable<T>::value) {
            property["nullable"] = true;
        } else {
            schema["required"].push_back(name);
        }
        schema["properties"][std::string(name)] = std::move(property);
    });
    return schema;
}

// Computed once per record and shared by the tools that take the same record.
template <class Record>
std::shared_ptr<const nlohmann::ordered_json> input_schema() {
    static const auto computed = std::make_shared<const nlohmann::ordered_json>(build_schema<Record>());
    return computed;
}

// What a tool does to the vault; it decides the tool's behaviour hints.
enum class Effect { reads, creates, changes, removes };

// "title", "readOnlyHint", and for tools that write "destructiveHint" and "idempotentHint",
// then "openWorldHint".
nlohmann::ordered_json annotations(std::string_view title, Effect effect);

}  // namespace cartulo::mcp
