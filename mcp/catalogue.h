// The tool catalogue: the argument record of every tool, how "tools/call" arguments decode
// into it, and the router that maps each tool name to its description, schema and handler.
#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

namespace cartulo::mcp {

struct CartuloServer;

// An optional argument. Absent and null both mean "not given", but some tools treat an
// explicit null as "clear the value", so the two stay apart.
template <class T>
class Optional {
public:
    Optional() = default;  // absent
    template <class U>
        requires(!std::same_as<std::remove_cvref_t<U>, Optional> && std::constructible_from<T, U &&>)
    Optional(U&& value) : state_(State::value), value_(std::forward<U>(value)) {}
    static Optional null() {
        Optional o;
        o.state_ = State::null;
        return o;
    }

    bool has_value() const { return state_ == State::value; }
    explicit operator bool() const { return has_value(); }
    bool is_null() const { return state_ == State::null; }
    bool is_absent() const { return state_ == State::absent; }

    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }
    T value_or(T fallback) const { return has_value() ? value_ : std::move(fallback); }
    // The value where the store takes a plain optional: null and absent both become nullopt.
    std::optional<T> to_optional() const { return has_value() ? std::optional<T>(value_) : std::nullopt; }

    bool operator==(const Optional&) const = default;

private:
    enum class State { absent, null, value };
    State state_ = State::absent;
    T value_{};
};

// The argument records. Fields carry the names of the JSON arguments; the records hold no
// defaults, the handlers apply them.

struct DocTagRequest {
    std::string doc_id;
    std::string tag_id;
};

struct ListTagsRequest {};

struct CreateTagRequest {
    std::string name;
    Optional<std::string> color;
};

struct DeleteTagRequest {
    std::string tag_id;
};

struct UpdateTagRequest {
    std::string tag_id;
    std::string name;
    Optional<std::string> color;
};

struct DocContactRequest {
    std::string doc_id;
    std::string contact_id;
};

struct ListVaultsRequest {};

struct GetDocumentRequest {
    std::string doc_id;
};

struct ListContactsRequest {};

struct CreateContactRequest {
    std::string name;
    Optional<std::string> email;
    Optional<std::string> phone;
    Optional<std::string> company;
    Optional<std::string> notes;
};

struct DeleteContactRequest {
    std::string contact_id;
};

struct ListDocumentsRequest {
    Optional<std::string> search;
    Optional<std::string> content_type;
    Optional<std::string> sort_by;
    Optional<std::string> sort_dir;
    Optional<bool> include_deleted;
    Optional<bool> favorites_only;
    Optional<std::string> category_id;
    Optional<std::string> tag_id;
    Optional<std::string> contact_id;
    Optional<bool> deleted_only;
    Optional<bool> unreviewed_only;
    Optional<bool> reviewed_only;
    Optional<bool> hide_processing;
    Optional<std::string> vault_id;
};

struct UpdateContactRequest {
    std::string contact_id;
    std::string name;
    Optional<std::string> email;
    Optional<std::string> phone;
    Optional<std::string> company;
    Optional<std::string> notes;
};

struct CreateCategoryRequest {
    std::string name;
    Optional<std::string> icon;
    Optional<std::string> color;
};

struct DeleteCategoryRequest {
    std::string category_id;
};

struct ListCategoriesRequest {};

struct UpdateCategoryRequest {
    std::string category_id;
    std::string name;
    Optional<std::string> icon;
    Optional<std::string> color;
};

struct UpdateDocumentRequest {
    std::string doc_id;
    Optional<std::string> title;
    Optional<std::string> summary;
    Optional<std::string> category_id;
    Optional<bool> is_favorite;
};

struct GetDocumentTagsRequest {
    std::string doc_id;
};

struct SearchDocumentsRequest {
    std::string query;
    Optional<int64_t> limit;
    Optional<std::string> vault_id;
};

struct MoveDocumentToVaultRequest {
    std::string doc_id;
    std::string target_vault_id;
};

// The decoder's message for a value of the wrong JSON type, e.g.
// "invalid type: integer `5`, expected a string".
std::string invalid_type(const nlohmann::json& value, std::string_view expected);

// The first member of an object that is missing or not of the kind its check wants, in the
// decoder's words; also when the object is not an object at all.
struct MemberCheck {
    const char* name;
    bool (nlohmann::json::*is_kind)() const noexcept;
    std::string_view expected;
};
std::optional<std::string> check_members(const nlohmann::json& object, std::initializer_list<MemberCheck> checks);

// Decodes a "tools/call" arguments object into `Record`. The error is the decoder's own
// description of the first problem, e.g. "missing field `doc_id`".
template <class Record>
std::expected<Record, std::string> decode(const nlohmann::json& arguments);

// Decodes the arguments and runs the handler: the answer text, or the decoding error.
using ToolCall = std::expected<std::string, std::string> (*)(CartuloServer& server, const nlohmann::json& arguments);

struct Tool {
    std::string_view name;
    std::string_view description;
    // Computed once per record and shared by the tools that take the same record.
    std::shared_ptr<const nlohmann::ordered_json> input_schema;
    // Title and behaviour hints for hosts, e.g. whether a call may be approved unasked.
    nlohmann::ordered_json annotations;
    ToolCall call;
};

// The tool as "tools/list" shows it: name, description, inputSchema, annotations.
nlohmann::ordered_json listed(const Tool& tool);

// Lookup by exact name; the listing order is the hash table's.
using ToolRouter = std::unordered_map<std::string_view, Tool>;

// All 23 tools, registered in catalogue order.
ToolRouter build_router();

// Why a "tools/call" request did not run its tool.
struct CallFailure {
    // The request itself is at fault (no name, no such tool, arguments that are not an
    // object), rather than the arguments' contents.
    bool malformed_request;
    std::string message;
};

// Runs the tool that "tools/call" params name: the answer text, or why it did not run.
// Absent or null arguments stand for an empty object.
std::expected<std::string, CallFailure> call_tool(CartuloServer& server, const nlohmann::json& params);

}  // namespace cartulo::mcp
