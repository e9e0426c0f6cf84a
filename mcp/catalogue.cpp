#include "catalogue.h"

#include <charconv>
#include <cstdio>
#include <limits>

#include "document_tools.h"
#include "server.h"
#include "taxonomy_tools.h"

namespace cartulo::mcp {

using nlohmann::json;

namespace {

// Each record's title and fields in declared order: fields(record, f) calls
// f(name, description, member) once per field. Decoding and schemas both walk these lists.
template <class Record>
constexpr std::string_view title = "";

#define CARTULO_RECORD_TITLE(Record) \
    template <>                      \
    constexpr std::string_view title<Record> = #Record;
CARTULO_RECORD_TITLE(DocTagRequest)
CARTULO_RECORD_TITLE(ListTagsRequest)
CARTULO_RECORD_TITLE(CreateTagRequest)
CARTULO_RECORD_TITLE(DeleteTagRequest)
CARTULO_RECORD_TITLE(UpdateTagRequest)
CARTULO_RECORD_TITLE(DocContactRequest)
CARTULO_RECORD_TITLE(ListVaultsRequest)
CARTULO_RECORD_TITLE(GetDocumentRequest)
CARTULO_RECORD_TITLE(ListContactsRequest)
CARTULO_RECORD_TITLE(CreateContactRequest)
CARTULO_RECORD_TITLE(DeleteContactRequest)
CARTULO_RECORD_TITLE(ListDocumentsRequest)
CARTULO_RECORD_TITLE(UpdateContactRequest)
CARTULO_RECORD_TITLE(CreateCategoryRequest)
CARTULO_RECORD_TITLE(DeleteCategoryRequest)
CARTULO_RECORD_TITLE(ListCategoriesRequest)
CARTULO_RECORD_TITLE(UpdateCategoryRequest)
CARTULO_RECORD_TITLE(UpdateDocumentRequest)
CARTULO_RECORD_TITLE(GetDocumentTagsRequest)
CARTULO_RECORD_TITLE(SearchDocumentsRequest)
CARTULO_RECORD_TITLE(MoveDocumentToVaultRequest)
#undef CARTULO_RECORD_TITLE

template <class F>
void fields(DocTagRequest& r, F&& f) {
    f("doc_id", "Document UUID", r.doc_id);
    f("tag_id", "Tag UUID", r.tag_id);
}
template <class F>
void fields(ListTagsRequest&, F&&) {}
template <class F>
void fields(CreateTagRequest& r, F&& f) {
    f("name", "Tag name (must be unique)", r.name);
    f("color", "Optional hex color (e.g. \"#ff0000\")", r.color);
}
template <class F>
void fields(DeleteTagRequest& r, F&& f) {
    f("tag_id", "Tag UUID", r.tag_id);
}
template <class F>
void fields(UpdateTagRequest& r, F&& f) {
    f("tag_id", "Tag UUID", r.tag_id);
    f("name", "New tag name", r.name);
    f("color", "New hex color", r.color);
}
template <class F>
void fields(DocContactRequest& r, F&& f) {
    f("doc_id", "Document UUID", r.doc_id);
    f("contact_id", "Contact UUID", r.contact_id);
}
template <class F>
void fields(ListVaultsRequest&, F&&) {}
template <class F>
void fields(GetDocumentRequest& r, F&& f) {
    f("doc_id", "Document UUID", r.doc_id);
}
template <class F>
void fields(ListContactsRequest&, F&&) {}
template <class F>
void fields(CreateContactRequest& r, F&& f) {
    f("name", "Contact name", r.name);
    f("email", "Email address", r.email);
    f("phone", "Phone number", r.phone);
    f("company", "Company name", r.company);
    f("notes", "Notes", r.notes);
}
template <class F>
void fields(DeleteContactRequest& r, F&& f) {
    f("contact_id", "Contact UUID", r.contact_id);
}
template <class F>
void fields(ListDocumentsRequest& r, F&& f) {
    f("search", "Search across filename, title, summary, and contact name", r.search);
    f("content_type", "Filter by content type prefix (e.g. \"image/\", \"application/pdf\")", r.content_type);
    f("sort_by", "Sort field: filename, size, content_type, created_at, modified_at, imported_at", r.sort_by);
    f("sort_dir", "Sort direction: asc or desc (default: desc)", r.sort_dir);
    f("include_deleted", "Include soft-deleted documents", r.include_deleted);
    f("favorites_only", "Only show favorites", r.favorites_only);
    f("category_id", "Filter by category UUID", r.category_id);
    f("tag_id", "Filter by tag UUID", r.tag_id);
    f("contact_id", "Filter by contact UUID", r.contact_id);
    f("deleted_only", "Only show deleted documents (trash)", r.deleted_only);
    f("unreviewed_only", "Only show unreviewed documents (inbox)", r.unreviewed_only);
    f("reviewed_only", "Only show reviewed documents (all documents view, excludes inbox items)", r.reviewed_only);
    f("hide_processing",
      "Hide documents still being processed (OCR/indexing not yet complete). Recommended for \"all documents\" "
      "views.",
      r.hide_processing);
    f("vault_id", "Vault UUID. If omitted, uses the default vault.", r.vault_id);
}
template <class F>
void fields(UpdateContactRequest& r, F&& f) {
    f("contact_id", "Contact UUID", r.contact_id);
    f("name", "New name", r.name);
    f("email", "New email", r.email);
    f("phone", "New phone", r.phone);
    f("company", "New company", r.company);
    f("notes", "New notes", r.notes);
}
template <class F>
void fields(CreateCategoryRequest& r, F&& f) {
    f("name", "Category name (must be unique)", r.name);
    f("icon", "Optional icon identifier", r.icon);
    f("color", "Optional hex color", r.color);
}
template <class F>
void fields(DeleteCategoryRequest& r, F&& f) {
    f("category_id", "Category UUID", r.category_id);
}
template <class F>
void fields(ListCategoriesRequest&, F&&) {}
template <class F>
void fields(UpdateCategoryRequest& r, F&& f) {
    f("category_id", "Category UUID", r.category_id);
    f("name", "New name", r.name);
    f("icon", "New icon", r.icon);
    f("color", "New color", r.color);
}
template <class F>
void fields(UpdateDocumentRequest& r, F&& f) {
    f("doc_id", "Document UUID", r.doc_id);
    f("title", "New document title", r.title);
    f("summary", "New document summary", r.summary);
    f("category_id", "Category UUID to assign (use null to unset)", r.category_id);
    f("is_favorite", "Set favorite status", r.is_favorite);
}
template <class F>
void fields(GetDocumentTagsRequest& r, F&& f) {
    f("doc_id", "Document UUID", r.doc_id);
}
template <class F>
void fields(SearchDocumentsRequest& r, F&& f) {
    f("query",
      "Search query \u2014 searches document metadata (filename, title, summary, contact name), OCR text "
      "(full-text), and semantic embeddings",
      r.query);
    f("limit", "Maximum number of results (default: 20)", r.limit);
    f("vault_id", "Vault UUID to search in. If omitted, searches the default vault.", r.vault_id);
}
template <class F>
void fields(MoveDocumentToVaultRequest& r, F&& f) {
    f("doc_id", "Document UUID", r.doc_id);
    f("target_vault_id", "Target vault UUID", r.target_vault_id);
}

// The JSON side of the three field types.
template <class T>
struct FieldType;
template <>
struct FieldType<std::string> {
    static constexpr std::string_view schema_type = "string", expected = "a string";
};
template <>
struct FieldType<bool> {
    static constexpr std::string_view schema_type = "boolean", expected = "a boolean";
};
template <>
struct FieldType<int64_t> {
    static constexpr std::string_view schema_type = "integer", expected = "i64";
};

template <class T>
struct IsOptional : std::false_type {
    using value_type = T;
};
template <class T>
struct IsOptional<Optional<T>> : std::true_type {
    using value_type = T;
};

// A text as Rust's debug formatting quotes it, which is how the decoder's messages show it.
std::string debug_quoted(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    static constexpr char hex[] = "0123456789abcdef";
                    out += "\\u{";
                    if (c >= 0x10) out += hex[c >> 4];
                    out += hex[c & 0xf];
                    out += '}';
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + '"';
}

// A floating point number in plain decimal notation, always with a decimal point: 5.5, 1.0,
// 100000000000000000000.0.
std::string float_text(double value) {
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string out(buf, ec == std::errc() ? end : buf);
    if (out.find_first_of(".na") == std::string::npos) out += ".0";  // not for inf or nan
    return out;
}

// Reads one present, non-null value into a field; the error message when the type is wrong.
std::optional<std::string> read_value(const json& v, std::string& out) {
    if (!v.is_string()) return invalid_type(v, "a string");
    out = v.get_ref<const std::string&>();
    return std::nullopt;
}
std::optional<std::string> read_value(const json& v, bool& out) {
    if (!v.is_boolean()) return invalid_type(v, "a boolean");
    out = v.get<bool>();
    return std::nullopt;
}
std::optional<std::string> read_value(const json& v, int64_t& out) {
    if (v.is_number_unsigned()) {
        auto u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return "invalid value: integer `" + std::to_string(u) + "`, expected i64";
        out = static_cast<int64_t>(u);
        return std::nullopt;
    }
    if (!v.is_number_integer()) return invalid_type(v, "i64");
    out = v.get<int64_t>();
    return std::nullopt;
}

// Collects the first problem the way the decoder meets it: members are visited in key
// order and a wrong type stops it; missing required fields are noticed only afterwards, in
// declared order.
class Decoder {
public:
    explicit Decoder(const json& arguments) : arguments_(arguments) {}

    template <class T>
    void operator()(std::string_view name, std::string_view, T& out) {
        constexpr bool optional = IsOptional<T>::value;
        auto it = arguments_.find(name);
        if (it == arguments_.end() || (optional && it->is_null())) {
            if constexpr (optional) {
                if (it != arguments_.end()) out = T::null();
            } else if (missing_.empty()) {
                missing_ = name;
            }
            return;
        }
        typename IsOptional<T>::value_type value{};
        auto error = read_value(*it, value);
        if (!error) {
            out = std::move(value);
        } else if (type_error_key_.empty() || name < type_error_key_) {
            type_error_key_ = name;
            type_error_ = std::move(*error);
        }
    }

    std::optional<std::string> error() const {
        if (!type_error_key_.empty()) return type_error_;
        if (!missing_.empty()) return "missing field `" + std::string(missing_) + "`";
        return std::nullopt;
    }

private:
    const json& arguments_;
    std::string_view missing_;
    std::string_view type_error_key_;
    std::string type_error_;
};

template <class Record>
nlohmann::ordered_json build_schema() {
    // nlohmann::json keeps object members in a std::map, so every object of the schema comes
    // out sorted in byte order of its member names, as clients expect; "required" is an array
    // and keeps declared order.
    json schema = {{"$schema", "http://json-schema.org/draft-07/schema#"},
                   {"title", title<Record>},
                   {"type", "object"}};
    Record record;
    fields(record, [&schema]<class T>(std::string_view name, std::string_view description, T&) {
        using Type = FieldType<typename IsOptional<T>::value_type>;
        json property = {{"description", description}, {"type", Type::schema_type}};
        if constexpr (std::same_as<typename IsOptional<T>::value_type, int64_t>) property["format"] = "int64";
        if constexpr (IsOptional<T>::value) {
            property["nullable"] = true;
        } else {
            schema["required"].push_back(name);
        }
        schema["properties"][std::string(name)] = std::move(property);
    });
    return schema;
}

template <class Record>
std::shared_ptr<const nlohmann::ordered_json> schema() {
    static const auto computed = std::make_shared<const nlohmann::ordered_json>(build_schema<Record>());
    return computed;
}

// The answer of every tool once the database file was replaced under the server (a restore
// from backup): the connection still writes to the old file, which nobody opens again.
std::string replaced_database_answer(CartuloServer& server) {
    std::string text = "Error: the database file " + server.db_file.path() +
                       " was replaced while the server was running; restart the server to use the new file.";
    std::call_once(server.db_file_reported, [&] { std::fprintf(stderr, "%s\n", text.c_str()); });
    return text;
}

template <class Record, std::string (*handler)(CartuloServer&, const Record&)>
std::expected<std::string, std::string> call(CartuloServer& server, const json& arguments) {
    auto record = decode<Record>(arguments);
    if (!record) return std::unexpected(std::move(record.error()));
    if (server.db_file.replaced()) return replaced_database_answer(server);
    return handler(server, *record);
}

// What a tool does to the vault; it decides the tool's behaviour hints.
enum class Effect { reads, creates, changes, removes };

nlohmann::ordered_json annotations(std::string_view title, Effect effect) {
    nlohmann::ordered_json hints = {{"title", title}, {"readOnlyHint", effect == Effect::reads}};
    if (effect != Effect::reads) {
        hints["destructiveHint"] = effect == Effect::removes;
        // Changing, linking or deleting again leaves the vault as the first call left it;
        // creating again makes another record.
        if (effect != Effect::creates) hints["idempotentHint"] = true;
    }
    hints["openWorldHint"] = false;  // everything happens inside the one local database
    return hints;
}

template <class Record, std::string (*handler)(CartuloServer&, const Record&)>
void add(ToolRouter& router, std::string_view name, std::string_view title, Effect effect,
         std::string_view description) {
    router.emplace(name, Tool{name, description, schema<Record>(), annotations(title, effect), &call<Record, handler>});
}

}  // namespace

nlohmann::ordered_json listed(const Tool& tool) {
    return {{"name", tool.name},
            {"description", tool.description},
            {"inputSchema", *tool.input_schema},
            {"annotations", tool.annotations}};
}

std::string invalid_type(const json& value, std::string_view expected) {
    std::string found;
    switch (value.type()) {
        case json::value_t::null: found = "null"; break;
        case json::value_t::boolean: found = value.get<bool>() ? "boolean `true`" : "boolean `false`"; break;
        case json::value_t::number_integer: found = "integer `" + std::to_string(value.get<int64_t>()) + "`"; break;
        case json::value_t::number_unsigned: found = "integer `" + std::to_string(value.get<uint64_t>()) + "`"; break;
        case json::value_t::number_float: found = "floating point `" + float_text(value.get<double>()) + "`"; break;
        case json::value_t::string: found = "string " + debug_quoted(value.get_ref<const std::string&>()); break;
        case json::value_t::array: found = "sequence"; break;
        case json::value_t::object: found = "map"; break;
        case json::value_t::binary:
        case json::value_t::discarded: found = "bytes"; break;
    }
    return "invalid type: " + found + ", expected " + std::string(expected);
}

std::optional<std::string> check_members(const json& object, std::initializer_list<MemberCheck> checks) {
    if (!object.is_object()) return invalid_type(object, "a map");
    for (const auto& check : checks) {
        auto it = object.find(check.name);
        if (it == object.end()) return "missing field `" + std::string(check.name) + "`";
        if (!((*it).*check.is_kind)()) return invalid_type(*it, check.expected);
    }
    return std::nullopt;
}

template <class Record>
std::expected<Record, std::string> decode(const json& arguments) {
    if (!arguments.is_object()) return std::unexpected(invalid_type(arguments, "a map"));
    Record record;
    Decoder decoder(arguments);
    fields(record, decoder);
    if (auto error = decoder.error()) return std::unexpected(std::move(*error));
    return record;
}

ToolRouter build_router() {
    ToolRouter router;
    add<SearchDocumentsRequest, search_documents>(
        router, "search_documents", "Search documents", Effect::reads,
        "Search documents across metadata (filename, title, summary, contact name), OCR full-text, and semantic "
        "embeddings. Returns matching documents with text snippets. Same search logic as the Cartulo app.");
    add<GetDocumentRequest, get_document>(
        router, "get_document", "Get document", Effect::reads,
        "Get a single document by ID with full details including tags, contacts, and OCR text.");
    add<ListDocumentsRequest, list_documents>(
        router, "list_documents", "List documents", Effect::reads,
        "List documents with optional filtering. Mirrors the Cartulo app views: use reviewed_only + hide_processing "
        "for 'All Documents', unreviewed_only for 'Inbox', deleted_only for 'Trash'. Supports filtering by "
        "category, tag, contact, content type, favorites, and vault.");
    add<UpdateDocumentRequest, update_document>(
        router, "update_document", "Update document", Effect::changes,
        "Update document metadata: title, summary, category, or favorite status.");
    add<ListTagsRequest, list_tags>(router, "list_tags", "List tags", Effect::reads,
                                    "List all tags with their document counts.");
    add<CreateTagRequest, create_tag>(router, "create_tag", "Create tag", Effect::creates,
                                      "Create a new tag with a name and optional color.");
    add<UpdateTagRequest, update_tag>(router, "update_tag", "Update tag", Effect::changes,
                                      "Update an existing tag's name and/or color.");
    add<DeleteTagRequest, delete_tag>(router, "delete_tag", "Delete tag", Effect::removes,
                                      "Delete a tag and remove it from all documents.");
    add<DocTagRequest, add_tag_to_document>(router, "add_tag_to_document", "Add tag to document", Effect::changes,
                                            "Add a tag to a document.");
    add<DocTagRequest, remove_tag_from_document>(router, "remove_tag_from_document", "Remove tag from document",
                                                 Effect::removes, "Remove a tag from a document.");
    add<GetDocumentTagsRequest, get_document_tags>(router, "get_document_tags", "Get document tags", Effect::reads,
                                                   "Get all tags for a specific document.");
    add<ListCategoriesRequest, list_categories>(router, "list_categories", "List categories", Effect::reads,
                                                "List all categories.");
    add<CreateCategoryRequest, create_category>(router, "create_category", "Create category", Effect::creates,
                                                "Create a new category with a name and optional icon/color.");
    add<UpdateCategoryRequest, update_category>(router, "update_category", "Update category", Effect::changes,
                                                "Update an existing category's name, icon, and/or color.");
    add<DeleteCategoryRequest, delete_category>(
        router, "delete_category", "Delete category", Effect::removes,
        "Delete a category. Documents with this category will have their category unset.");
    add<ListContactsRequest, list_contacts>(router, "list_contacts", "List contacts", Effect::reads,
                                            "List all contacts.");
    add<CreateContactRequest, create_contact>(
        router, "create_contact", "Create contact", Effect::creates,
        "Create a new contact with name and optional email, phone, company, notes.");
    add<UpdateContactRequest, update_contact>(router, "update_contact", "Update contact", Effect::changes,
                                              "Update an existing contact's details.");
    add<DeleteContactRequest, delete_contact>(router, "delete_contact", "Delete contact", Effect::removes,
                                              "Delete a contact and remove it from all documents.");
    add<DocContactRequest, add_contact_to_document>(router, "add_contact_to_document", "Add contact to document",
                                                    Effect::changes, "Link a contact to a document.");
    add<DocContactRequest, remove_contact_from_document>(router, "remove_contact_from_document",
                                                         "Remove contact from document", Effect::removes,
                                                         "Remove a contact from a document.");
    add<ListVaultsRequest, list_vaults>(router, "list_vaults", "List vaults", Effect::reads, "List all vaults.");
    add<MoveDocumentToVaultRequest, move_document_to_vault>(router, "move_document_to_vault", "Move document to vault",
                                                            Effect::changes, "Move a document to a different vault.");
    return router;
}

std::expected<std::string, CallFailure> call_tool(CartuloServer& server, const json& params) {
    if (auto error = check_members(params, {{"name", &json::is_string, "a string"}}))
        return std::unexpected(CallFailure{true, std::move(*error)});
    auto tool = server.router.find(params["name"].get_ref<const std::string&>());
    if (tool == server.router.end()) return std::unexpected(CallFailure{true, "tool not found"});
    static const json no_arguments = json::object();
    auto given = params.find("arguments");
    const json& arguments = given == params.end() || given->is_null() ? no_arguments : *given;
    auto text = tool->second.call(server, arguments);
    if (!text) {
        bool malformed = !arguments.is_object();
        return std::unexpected(CallFailure{malformed, "failed to deserialize parameters: " + text.error()});
    }
    return std::move(*text);
}

// Every record decodes; tests use decode directly.
template std::expected<DocTagRequest, std::string> decode(const json&);
template std::expected<ListTagsRequest, std::string> decode(const json&);
template std::expected<CreateTagRequest, std::string> decode(const json&);
template std::expected<DeleteTagRequest, std::string> decode(const json&);
template std::expected<UpdateTagRequest, std::string> decode(const json&);
template std::expected<DocContactRequest, std::string> decode(const json&);
template std::expected<ListVaultsRequest, std::string> decode(const json&);
template std::expected<GetDocumentRequest, std::string> decode(const json&);
template std::expected<ListContactsRequest, std::string> decode(const json&);
template std::expected<CreateContactRequest, std::string> decode(const json&);
template std::expected<DeleteContactRequest, std::string> decode(const json&);
template std::expected<ListDocumentsRequest, std::string> decode(const json&);
template std::expected<UpdateContactRequest, std::string> decode(const json&);
template std::expected<CreateCategoryRequest, std::string> decode(const json&);
template std::expected<DeleteCategoryRequest, std::string> decode(const json&);
template std::expected<ListCategoriesRequest, std::string> decode(const json&);
template std::expected<UpdateCategoryRequest, std::string> decode(const json&);
template std::expected<UpdateDocumentRequest, std::string> decode(const json&);
template std::expected<GetDocumentTagsRequest, std::string> decode(const json&);
template std::expected<SearchDocumentsRequest, std::string> decode(const json&);
template std::expected<MoveDocumentToVaultRequest, std::string> decode(const json&);

}  // namespace cartulo::mcp
