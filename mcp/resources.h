// Documents and their recognised pages as MCP resources, so that a person can pick one in the
// host and hand it to the assistant: the URI templates, the default vault's documents page by
// page, and the reading of one document or page. Each runs under the connection lock, as tools do.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "server.h"

namespace cartulo::mcp {

// What a URI of ours names: a document, or one of its recognised pages.
struct ResourceAddress {
    std::string doc_id;
    std::optional<int32_t> page;
};

// cartulo://documents/{doc_id} and cartulo://documents/{doc_id}/pages/{page_number}, read
// strictly: an identifier of 1 to 128 URI-unreserved characters other than "." and "..", a
// page number in plain decimal. Anything else, escapes and trailing slashes included, is none.
std::optional<ResourceAddress> parse_resource_uri(std::string_view uri);
std::string document_uri(std::string_view doc_id);

// Why a resources request has no result.
struct ResourceFailure {
    enum class Kind {
        invalid_params,  // the params are malformed, or the cursor is not one of ours
        not_found,       // `message` is the URI asked for
        internal,        // a failing read, or a database file replaced under the server
    } kind;
    std::string message;
};

// The "resources/templates/list" result, serialised.
std::string resource_templates();

// The "resources/list" result for the page that params' "cursor" names (none: the first),
// serialised: the live documents of the default vault, newest import first, a hundred a page.
std::expected<std::string, ResourceFailure> list_resources(CartuloServer& server, const nlohmann::json& params);

// The "resources/read" result for params' "uri", serialised.
std::expected<std::string, ResourceFailure> read_resource(CartuloServer& server, const nlohmann::json& params);

// A "resource_link" content block for each document, each led by a comma, so that a host can
// open the documents a tool answer shows.
std::string resource_links(std::span<const ShownDocument> documents);

}  // namespace cartulo::mcp
