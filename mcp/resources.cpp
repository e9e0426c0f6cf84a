#include "resources.h"

#include <algorithm>

#include "cartulo/ocr.h"
#include "cartulo/queries.h"
#include "cartulo/text.h"
#include "answers.h"
#include "decoding.h"
#include "document_tools.h"
#include "messages.h"
#include "paging.h"

namespace cartulo::mcp {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr std::string_view documents_prefix = "cartulo://documents/";
constexpr std::string_view pages_infix = "/pages/";
constexpr std::string_view document_mime_type = "text/markdown";
constexpr std::string_view page_mime_type = "text/plain";
// Longer than any identifier the desktop application makes (a UUID has 36 characters).
constexpr size_t longest_doc_id = 128;
constexpr int64_t resources_per_page = 100;
// The listing holds the newest documents only: clients walk every page of it by themselves
// (one gives up after 64), and the attach menu it fills is no place for a whole archive.
// Every document stays readable by its URI and findable through the tools.
constexpr int64_t resources_listed = 1000;

using Outcome = std::expected<std::string, ResourceFailure>;

std::unexpected<ResourceFailure> failure(ResourceFailure::Kind kind, std::string message) {
    return std::unexpected(ResourceFailure{kind, std::move(message)});
}

// RFC 3986's unreserved characters: nothing in such a segment is a delimiter or an escape.
bool unreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool valid_doc_id(std::string_view id) {
    return !id.empty() && id.size() <= longest_doc_id && id != "." && id != ".." && std::ranges::all_of(id, unreserved);
}

// Plain decimal, no sign, no leading zero, at most `digits` digits.
std::optional<int64_t> plain_decimal(std::string_view text, size_t digits) {
    if (text.empty() || text.size() > digits || (text[0] == '0' && text.size() > 1)) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// A cursor is the position of the next page's first document; clients treat it as opaque.
std::string cursor_at(int64_t offset) { return std::to_string(offset); }

// Where the page that params ask for starts: 0 without a cursor, none for a cursor not ours.
std::optional<int64_t> offset_of_cursor(const json& params) {
    if (!params.is_object()) return 0;
    auto cursor = params.find("cursor");
    if (cursor == params.end() || cursor->is_null()) return 0;
    if (!cursor->is_string()) return std::nullopt;
    auto offset = plain_decimal(cursor->get_ref<const std::string&>(), 18);
    // The first page has no cursor, and none leads past the listing's end.
    if (!offset || *offset == 0 || *offset >= resources_listed) return std::nullopt;
    return offset;
}

std::string contents(std::string_view uri, std::string_view mime_type, std::string_view text) {
    std::string out = R"({"contents":[{"uri":)";
    append_json_string(out, uri);
    out.append(R"(,"mimeType":")").append(mime_type).append(R"(","text":)");
    append_json_string(out, text);
    return out.append("}]}");
}

// The page's text within the answer budget: cut at a character boundary, and then a last line
// that says how much the page holds.
std::string page_text(std::string text) {
    if (text.size() <= answer_budget) return text;
    const std::string last = "\n[The page is cut here to fit: it holds " + std::to_string(text.size()) + " bytes of text.]";
    size_t cut = answer_budget - last.size();
    while (cut > 0 && is_continuation_byte(text[cut])) --cut;
    text.resize(cut);
    return text + last;
}

Outcome read_address(ToolContext& context, std::string_view uri, const ResourceAddress& address) {
    auto not_found = [&] { return failure(ResourceFailure::Kind::not_found, std::string(uri)); };
    if (!address.page) {
        GetDocumentRequest request;
        request.doc_id = address.doc_id;
        auto text = document_text(context, request);
        if (text) return contents(uri, document_mime_type, *text);
        if (text.error().lookup && text.error().error.kind == Error::Kind::no_rows) return not_found();
        return failure(ResourceFailure::Kind::internal, error_text(text.error().error));
    }
    auto pages = get_document_ocr_text(context.db(), address.doc_id, *address.page, *address.page);
    if (!pages) return failure(ResourceFailure::Kind::internal, error_text(pages.error()));
    if (pages->empty()) return not_found();
    return contents(uri, page_mime_type, page_text(std::move(pages->front().ocr_text)));
}

// A document as a resource: `lead`, then its uri, name and mimeType, and the closing brace.
// An identifier no URI of ours can carry could not be read back, so it is never offered.
void append_resource(std::string& out, std::string_view lead, std::string_view doc_id, std::string_view name) {
    out += lead;
    out += R"("uri":)";
    append_json_string(out, document_uri(doc_id));
    out += R"(,"name":)";
    append_json_string(out, name);
    out.append(R"(,"mimeType":")").append(document_mime_type).append(R"("})");
}

// Nothing is read from a database file replaced under the server: the words that say so.
Outcome replaced(std::string words) { return failure(ResourceFailure::Kind::internal, std::move(words)); }

}  // namespace

std::optional<ResourceAddress> parse_resource_uri(std::string_view uri) {
    if (!uri.starts_with(documents_prefix)) return std::nullopt;
    uri.remove_prefix(documents_prefix.size());
    const size_t slash = uri.find('/');
    ResourceAddress address{std::string(uri.substr(0, slash)), std::nullopt};
    if (!valid_doc_id(address.doc_id)) return std::nullopt;
    if (slash == std::string_view::npos) return address;
    uri.remove_prefix(slash);
    if (!uri.starts_with(pages_infix)) return std::nullopt;
    auto page = plain_decimal(uri.substr(pages_infix.size()), 10);
    if (!page || *page > INT32_MAX) return std::nullopt;
    address.page = static_cast<int32_t>(*page);
    return address;
}

std::string document_uri(std::string_view doc_id) { return std::string(documents_prefix) + std::string(doc_id); }

std::string resource_templates() {
    return dump(ordered_json{
        {"resourceTemplates",
         {{{"uriTemplate", std::string(documents_prefix) + "{doc_id}"},
           {"name", "document"},
           {"title", "Document"},
           {"description",
            "A document of the vault with its details, tags, contacts and recognised text, as get_document shows it."},
           {"mimeType", document_mime_type}},
          {{"uriTemplate", std::string(documents_prefix) + "{doc_id}" + std::string(pages_infix) + "{page_number}"},
           {"name", "document-page"},
           {"title", "Document page"},
           {"description", "The recognised text of one page of a document: page 0 of an image, 1 and up of a PDF."},
           {"mimeType", page_mime_type}}}}});
}

std::expected<std::string, ResourceFailure> list_resources(CartuloServer& server, const json& params) {
    if (!params.is_null() && !params.is_object())
        return failure(ResourceFailure::Kind::invalid_params, "invalid type: expected a map");
    const auto offset = offset_of_cursor(params);
    if (!offset) return failure(ResourceFailure::Kind::invalid_params, "invalid cursor");
    return server.with_reader(
        [&](ToolContext& context) -> Outcome {
            DocumentFilter filter;
            filter.vault_id = context.default_vault;
            filter.offset = *offset;
            filter.limit = std::min(resources_per_page, resources_listed - *offset);
            auto docs = list_documents(context.db(), filter);
            if (!docs) return failure(ResourceFailure::Kind::internal, error_text(docs.error()));
            const int64_t next = *offset + *filter.limit;
            const bool more = docs->more && next < resources_listed;
            std::string out = R"({"resources":[)";
            bool first = true;
            for (const Document& d : *docs) {
                if (!valid_doc_id(d.doc_id)) continue;
                if (!first) out += ',';
                first = false;
                append_resource(out, "{", d.doc_id, display_name(d.title, d.filename));
            }
            out += ']';
            if (more) out.append(R"(,"nextCursor":")").append(cursor_at(next)).append("\"");
            return out + '}';
        },
        replaced);
}

std::string resource_links(std::span<const ShownDocument> documents) {
    std::string out;
    for (const ShownDocument& d : documents)
        if (valid_doc_id(d.doc_id)) append_resource(out, R"(,{"type":"resource_link",)", d.doc_id, d.name);
    return out;
}

std::expected<std::string, ResourceFailure> read_resource(CartuloServer& server, const json& params) {
    if (auto error = check_members(params, {{"uri", &json::is_string, "a string"}}))
        return failure(ResourceFailure::Kind::invalid_params, std::move(*error));
    const auto& uri = params["uri"].get_ref<const std::string&>();
    auto address = parse_resource_uri(uri);
    if (!address) return failure(ResourceFailure::Kind::not_found, uri);
    return server.with_reader([&](ToolContext& context) { return read_address(context, uri, *address); },
                                  replaced);
}

}  // namespace cartulo::mcp
