#include "dispatch.h"

#include <cstdint>

#include "decoding.h"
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

// A result of the handshake era is the payload as it is.
std::string as_is(std::string payload, bool) { return payload; }

// A complete result of the stateless revision around the members of `payload`, a serialised
// object: "resultType", those members, the cache hints when the method must give them, and
// the server's name and version.
std::string complete(std::string payload, bool cacheable) {
    payload.replace(0, 1, R"({"resultType":"complete",)");
    payload.pop_back();
    if (cacheable)  // the same for every user: no vault data in it
        payload.append(R"(,"ttlMs":)").append(std::to_string(cache_ttl_ms)).append(R"(,"cacheScope":"public")");
    static const std::string meta = dump(ordered_json{
        {"io.modelcontextprotocol/serverInfo", {{"name", server_name}, {"version", server_version}}}});
    return payload.append(R"(,"_meta":)").append(meta).append("}");
}

// The version first: which fields a request must carry is known only for a version we speak.
std::optional<std::string> check_meta(const json& id, const json& params) {
    const json& meta = params["_meta"];
    if (auto error = check_members(meta, {{protocol_version_key, &json::is_string, "a string"}}))
        return error_response(id, invalid_params, "invalid _meta: " + *error);
    const auto& version = meta[protocol_version_key].get_ref<const std::string&>();
    if (version != stateless_protocol_version)
        return error_response(id, unsupported_protocol_version, "Unsupported protocol version",
                              {{"supported", supported_versions()}, {"requested", version}});
    if (auto error = check_members(meta, {{client_capabilities_key, &json::is_object, "a map"}}))
        return error_response(id, invalid_params, "invalid _meta: " + *error);
    return std::nullopt;
}

struct EraRules {
    // The request's own checks before its method is looked at: an answer line, or none.
    std::optional<std::string> (*refuse)(const json& id, const json& params);
    // Arguments that do not decode are for the model to correct: the stateless revision
    // answers them as the tool's own error rather than as a protocol error.
    bool argument_errors_are_tool_errors;
    std::string (*finish)(std::string payload, bool cacheable);
};

constexpr EraRules rules[] = {
    {nullptr, false, as_is},       // Era::handshake
    {check_meta, true, complete},  // Era::stateless
};

std::string tools_list(const CartuloServer& server, const EraRules& era) {
    ordered_json tools = ordered_json::array();
    for (const Tool& tool : server.tools()) tools.push_back(listed(tool));
    return era.finish(dump(ordered_json{{"tools", std::move(tools)}}), true);
}

std::string initialize_result(std::string_view protocol_version) {
    return dump(ordered_json{{"protocolVersion", protocol_version},
                             {"capabilities", {{"tools", ordered_json::object()}}},
                             {"serverInfo", {{"name", server_name}, {"version", server_version}}},
                             {"instructions", server_instructions}});
}

std::optional<std::string> check_initialize_params(const json& params) {
    if (auto error = check_members(params, {{"protocolVersion", &json::is_string, "a string"},
                                            {"capabilities", &json::is_object, "a map"},
                                            {"clientInfo", &json::is_object, "a map"}}))
        return error;
    return check_members(params["clientInfo"],
                         {{"name", &json::is_string, "a string"}, {"version", &json::is_string, "a string"}});
}

}  // namespace

bool is_stateless_request(const json& params) {
    if (!params.is_object()) return false;
    auto meta = params.find("_meta");
    if (meta == params.end() || !meta->is_object()) return false;
    return meta->contains(protocol_version_key) || meta->contains(client_capabilities_key) ||
           meta->contains(client_info_key);
}

std::expected<std::string, std::string> initialize(const json& id, const json& params, bool negotiates) {
    if (auto error = check_initialize_params(params)) return std::unexpected(std::move(*error));
    std::string_view version = handshake_protocol_version;
    if (const auto& asked = params["protocolVersion"].get_ref<const std::string&>(); negotiates && asked < version)
        version = asked;
    return response(id, initialize_result(version));
}

std::expected<std::string, std::string> run_tool(CartuloServer& server, const Tool& tool, const json& arguments) {
    auto run = tool.decode(arguments);
    if (!run) return std::unexpected(std::move(run.error()));
    return server.with_connection(*run);
}

std::expected<std::string, CallFailure> call_tool(CartuloServer& server, const json& params) {
    if (auto error = check_members(params, {{"name", &json::is_string, "a string"}}))
        return std::unexpected(CallFailure{true, std::move(*error)});
    const Tool* tool = server.find_tool(params["name"].get_ref<const std::string&>());
    if (!tool) return std::unexpected(CallFailure{true, "tool not found"});
    static const json no_arguments = json::object();
    auto given = params.find("arguments");
    const json& arguments = given == params.end() || given->is_null() ? no_arguments : *given;
    auto text = run_tool(server, *tool, arguments);
    if (!text) {
        bool malformed = !arguments.is_object();
        return std::unexpected(CallFailure{malformed, "failed to deserialize parameters: " + text.error()});
    }
    return std::move(*text);
}

// The methods of each era. The handshake era's table also names the protocol's requests this
// server does not serve: before the handshake they break it, while serving they are refused
// like any unknown method.
Dispatcher::Dispatcher(CartuloServer& server)
    : server_(server),
      methods_{{{"initialize", Serve::initialize},
                {"ping", Serve::fixed, "{}", true},
                {"tools/list", Serve::fixed, tools_list(server, rules[0])},
                {"tools/call", Serve::tool_call},
                {"prompts/list", Serve::fixed, R"({"prompts":[]})"},
                {"prompts/get", Serve::unserved},
                {"resources/list", Serve::fixed, R"({"resources":[]})"},
                {"resources/templates/list", Serve::fixed, R"({"resourceTemplates":[]})"},
                {"resources/read", Serve::unserved},
                {"resources/subscribe", Serve::unserved},
                {"resources/unsubscribe", Serve::unserved},
                {"completion/complete", Serve::unserved},
                {"logging/setLevel", Serve::unserved}},
               {{"server/discover", Serve::fixed,
                 complete(dump(ordered_json{{"supportedVersions", supported_versions()},
                                            {"capabilities", {{"tools", ordered_json::object()}}},
                                            {"instructions", server_instructions}}),
                          true)},
                {"tools/list", Serve::fixed, tools_list(server, rules[1])},
                {"tools/call", Serve::tool_call}}} {}

const Dispatcher::Method* Dispatcher::find(Era era, std::string_view method) const {
    for (const Method& m : methods_[static_cast<int>(era)])
        if (m.name == method) return &m;
    return nullptr;
}

bool Dispatcher::answers_before_handshake(std::string_view method) const {
    const Method* m = find(Era::handshake, method);
    return !m || m->before_handshake;
}

std::string Dispatcher::answer(const json& id, const std::string& method, const json& params, Era era) const {
    const EraRules& rules_of_era = rules[static_cast<int>(era)];
    if (rules_of_era.refuse)
        if (auto refusal = rules_of_era.refuse(id, params)) return std::move(*refusal);

    const Method* served = find(era, method);
    switch (served ? served->serve : Serve::unserved) {
        case Serve::fixed:
            return response(id, served->result);
        case Serve::initialize: {
            auto answer = initialize(id, params, false);
            return answer ? std::move(*answer) : error_response(id, invalid_params, answer.error());
        }
        case Serve::tool_call:
            break;
        case Serve::unserved:
            return error_response(id, method_not_found, method);
    }
    auto text = call_tool(server_, params);
    if (text) return response(id, rules_of_era.finish(tool_result(*text, false), false));
    if (text.error().malformed_request || !rules_of_era.argument_errors_are_tool_errors)
        return error_response(id, invalid_params, text.error().message);
    return response(id, rules_of_era.finish(tool_result(text.error().message, true), false));
}

}  // namespace cartulo::mcp
