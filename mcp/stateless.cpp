#include "stateless.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "catalogue.h"
#include "messages.h"

namespace cartulo::mcp {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr const char* protocol_version_key = "io.modelcontextprotocol/protocolVersion";
constexpr const char* client_capabilities_key = "io.modelcontextprotocol/clientCapabilities";
constexpr const char* client_info_key = "io.modelcontextprotocol/clientInfo";

constexpr int unsupported_protocol_version = -32022;

// Discovery and the tool list stay the same for the life of the process. An hour bounds how
// long a client that keeps its cache across restarts can miss the tools of a newer build.
constexpr int64_t cache_ttl_ms = 3'600'000;

// Both eras' versions: a client that cannot speak the first learns that it can still
// initialize.
const ordered_json& supported_versions() {
    static const ordered_json versions = {stateless_protocol_version, handshake_protocol_version};
    return versions;
}

// A complete result of this revision around the members of `payload`, a serialised object:
// "resultType", those members, the cache hints when the method must give them, and the
// server's name and version.
std::string complete(std::string_view payload, bool cacheable) {
    std::string result(payload);
    result.replace(0, 1, R"({"resultType":"complete",)");
    result.pop_back();
    if (cacheable)  // the same for every user: no vault data in it
        result.append(R"(,"ttlMs":)").append(std::to_string(cache_ttl_ms)).append(R"(,"cacheScope":"public")");
    static const std::string meta = dump(ordered_json{
        {"io.modelcontextprotocol/serverInfo", {{"name", server_name}, {"version", server_version}}}});
    return result.append(R"(,"_meta":)").append(meta).append("}");
}

std::string discover_result() {
    return complete(dump(ordered_json{{"supportedVersions", supported_versions()},
                                      {"capabilities", {{"tools", ordered_json::object()}}},
                                      {"instructions", server_instructions}}),
                    true);
}

// By name, so that every answer lists the tools in the same order.
std::string tools_list_result(const ToolRouter& router) {
    std::vector<const Tool*> tools;
    for (const auto& [name, tool] : router) tools.push_back(&tool);
    std::ranges::sort(tools, {}, &Tool::name);
    ordered_json listing = ordered_json::array();
    for (const Tool* tool : tools) listing.push_back(listed(*tool));
    return complete(dump(ordered_json{{"tools", std::move(listing)}}), true);
}

}  // namespace

bool is_stateless_request(const json& params) {
    if (!params.is_object()) return false;
    auto meta = params.find("_meta");
    if (meta == params.end() || !meta->is_object()) return false;
    return meta->contains(protocol_version_key) || meta->contains(client_capabilities_key) ||
           meta->contains(client_info_key);
}

StatelessAnswers::StatelessAnswers(CartuloServer& server)
    : server_(server), discover_(discover_result()), tools_list_(tools_list_result(server.router)) {}

std::string StatelessAnswers::answer(const json& id, const std::string& method, const json& params) const {
    // The version first: which fields a request must carry is known only for a version we speak.
    const json& meta = params["_meta"];
    if (auto error = check_members(meta, {{protocol_version_key, &json::is_string, "a string"}}))
        return error_response(id, invalid_params, "invalid _meta: " + *error);
    const auto& version = meta[protocol_version_key].get_ref<const std::string&>();
    if (version != stateless_protocol_version)
        return error_response(id, unsupported_protocol_version, "Unsupported protocol version",
                              {{"supported", supported_versions()}, {"requested", version}});
    if (auto error = check_members(meta, {{client_capabilities_key, &json::is_object, "a map"}}))
        return error_response(id, invalid_params, "invalid _meta: " + *error);

    if (method == "server/discover") return response(id, discover_);
    if (method == "tools/list") return response(id, tools_list_);
    if (method != "tools/call") return error_response(id, method_not_found, method);
    auto text = call_tool(server_, params);
    if (text) return response(id, complete(tool_result(*text, false), false));
    if (text.error().malformed_request) return error_response(id, invalid_params, text.error().message);
    // Arguments that do not decode are for the model to correct, so they come back as the
    // tool's own error rather than a protocol error.
    return response(id, complete(tool_result(text.error().message, true), false));
}

}  // namespace cartulo::mcp
