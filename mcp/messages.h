// The lines this server writes: compact JSON-RPC answers with their members in a fixed order,
// and the tool result that both protocol eras share.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace cartulo::mcp {

// Every JSON-RPC error code this server answers with. JSON-RPC's own:
constexpr int parse_error = -32700;
constexpr int invalid_request = -32600;
constexpr int method_not_found = -32601;
constexpr int invalid_params = -32602;
constexpr int internal_error = -32603;
// The HTTP transport's refusals of a request it does not serve (access, media type, method,
// a missing session header), and of an unknown or ended session.
constexpr int request_refused = -32000;
constexpr int session_not_found = -32001;
// The handshake era's code for a resource that does not exist; the stateless revision answers
// it as invalid params.
constexpr int unknown_resource = -32002;
// The stateless revision's own codes: a protocol version it does not speak, and HTTP headers
// that do not mirror the body.
constexpr int unsupported_protocol_version = -32022;
constexpr int header_mismatch = -32020;

// Compact UTF-8; text that is not valid UTF-8 (a damaged database value) is replaced rather
// than failing the whole answer.
template <class Json>
std::string dump(const Json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A result answer around an already serialised result.
std::string response(const nlohmann::json& id, std::string_view result);
// An error answer; "data" is written only when it is not null.
std::string error_response(const nlohmann::json& id, int code, std::string_view message,
                           nlohmann::ordered_json data = nullptr);

// Appends `text` as a JSON string, exactly as dump would write it.
void append_json_string(std::string& out, std::string_view text);

// A "tools/call" result, serialised: the tool's answer as one text block, written exactly as
// dump would write it, then `more_content`, further serialised blocks each led by a comma.
// Tool answers run to tens of kilobytes of mostly ASCII, which this copies in runs instead of
// byte by byte.
std::string tool_result(std::string_view text, bool is_error, std::string_view more_content = {});

// What an incoming message is. Request ids are strings or non-negative integers; anything
// that is not a JSON-RPC 2.0 request, notification or response is invalid.
enum class MessageKind { request, notification, response, invalid };
MessageKind classify(const nlohmann::json& message);

// The id to answer a message that is not valid JSON-RPC with: its own when it can be read.
nlohmann::json readable_id(const nlohmann::json& message);

// A message's "params", or null when it has none.
const nlohmann::json& params_of(const nlohmann::json& message);

}  // namespace cartulo::mcp
