#include "dispatch.h"

#include <cstdint>

#include "decoding.h"
#include "messages.h"
#include "resources.h"

namespace cartulo::mcp {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr const char* protocol_version_key = "io.modelcontextprotocol/protocolVersion";
constexpr const char* client_capabilities_key = "io.modelcontextprotocol/clientCapabilities";
constexpr const char* client_info_key = "io.modelcontextprotocol/clientInfo";

// Discovery and the tool list stay the same for the life of the process. An hour bounds how
// long a client that keeps its cache across restarts can miss the tools of a newer build.
constexpr int64_t cache_ttl_ms = 3'600'000;

// Both eras' versions: a client that cannot speak the first learns that it can still
// initialize.
const ordered_json& supported_versions() {
    static const ordered_json versions = {stateless_protocol_version, handshake_protocol_version};
    return versions;
}

// What a result may be kept for, where the stateless revision asks a method to say so.
enum class Caching {
    none,      // the method gives no hints
    constant,  // the same for every user for the life of the process: no vault data in it
    vault,     // one person's documents, which the desktop application changes at any time
};

// A result of the handshake era is the payload as it is.
std::string as_is(std::string payload, Caching) { return payload; }

// A complete result of the stateless revision around the members of `payload`, a serialised
// object: "resultType", those members, the cache hints when the method must give them, and
// the server's name and version.
std::string complete(std::string payload, Caching caching) {
    payload.replace(0, 1, R"({"resultType":"complete",)");
    payload.pop_back();
    if (caching == Caching::constant)
        payload.append(R"(,"ttlMs":)").append(std::to_string(cache_ttl_ms)).append(R"(,"cacheScope":"public")");
    if (caching == Caching::vault)  // stale at once: read again each time
        payload.append(R"(,"ttlMs":0,"cacheScope":"private")");
    static const std::string meta = dump(ordered_json{
        {"io.modelcontextprotocol/serverInfo", {{"name", server_name}, {"version", server_version}}}});
    return payload.append(R"(,"_meta":)").append(meta).append("}");
}

// The stateless revision's checks of a request's "_meta", made before its method is looked at:
// the error answer for a version we do not speak or fields missing or malformed, else nothing.
// The version first: which fields a request must carry is known only for a version we speak.
std::optional<std::string> refuse_stateless_meta(const json& id, const json& params) {
    if (auto error = check_members(params, {{"_meta", &json::is_object, "a map"}}))
        return error_response(id, invalid_params, "invalid params: " + *error);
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
    std::string (*finish)(std::string payload, Caching caching);
    // The code of the error for a resource that does not exist, whose data is {"uri": …}.
    int resource_not_found;
    // Whether a tool result links the documents it shows, after its text.
    bool links_documents;
    // The HTTP status of a method the era does not have: the stateless revision's 404 lets a
    // client tell this endpoint from one that speaks the handshake era only.
    int unknown_method_status;
};

constexpr EraRules rules[] = {
    {nullptr, false, as_is, unknown_resource, false, 200},                // Era::handshake
    {refuse_stateless_meta, true, complete, invalid_params, true, 404},  // Era::stateless
};

std::string tools_list(const CartuloServer& server, const EraRules& era) {
    ordered_json tools = ordered_json::array();
    for (const Tool& tool : server.tools()) tools.push_back(listed(tool));
    return era.finish(dump(ordered_json{{"tools", std::move(tools)}}), Caching::constant);
}

// Tools and resources, neither with list-change notifications nor subscriptions.
ordered_json capabilities() { return {{"tools", ordered_json::object()}, {"resources", ordered_json::object()}}; }

// The answer to a resources request: its result, finished for the era, or its error.
std::string resource_answer(const json& id, std::expected<std::string, ResourceFailure> payload, Caching caching,
                            const EraRules& era) {
    if (payload) return response(id, era.finish(std::move(*payload), caching));
    switch (payload.error().kind) {
        case ResourceFailure::Kind::invalid_params:
            return error_response(id, invalid_params, payload.error().message);
        case ResourceFailure::Kind::not_found:
            return error_response(id, era.resource_not_found, "Resource not found", {{"uri", payload.error().message}});
        case ResourceFailure::Kind::internal:
            break;
    }
    return error_response(id, internal_error, payload.error().message);
}

std::string initialize_result(std::string_view protocol_version) {
    return dump(ordered_json{{"protocolVersion", protocol_version},
                             {"capabilities", capabilities()},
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

// The answer line to "initialize", or what its params lack; `negotiates` for the one that
// opens a session.
std::expected<std::string, std::string> initialize(const json& id, const json& params, bool negotiates) {
    if (auto error = check_initialize_params(params)) return std::unexpected(std::move(*error));
    std::string_view version = handshake_protocol_version;
    if (const auto& asked = params["protocolVersion"].get_ref<const std::string&>(); negotiates && asked < version)
        version = asked;
    return response(id, initialize_result(version));
}

}  // namespace

bool is_stateless_request(const json& params) {
    if (!params.is_object()) return false;
    auto meta = params.find("_meta");
    if (meta == params.end() || !meta->is_object()) return false;
    return meta->contains(protocol_version_key) || meta->contains(client_capabilities_key) ||
           meta->contains(client_info_key);
}

Era era_of(std::string_view method, const json& params) {
    if (method != "initialize") return is_stateless_request(params) ? Era::stateless : Era::handshake;
    const json* meta = params.is_object() && params.contains("_meta") ? &params["_meta"] : nullptr;
    bool names_stateless = meta && meta->is_object() && meta->contains(protocol_version_key) &&
                           (*meta)[protocol_version_key] == stateless_protocol_version;
    return names_stateless ? Era::stateless : Era::handshake;
}

std::expected<ToolAnswer, std::string> run_tool(CartuloServer& server, const Tool& tool, const json& arguments) {
    auto run = tool.decode(arguments);
    if (!run) return std::unexpected(std::move(run.error()));
    auto replaced = [](std::string words) { return ToolAnswer(std::move(words)); };
    return tool.reads_only ? server.with_reader(*run, replaced) : server.with_connection(*run, replaced);
}

std::expected<ToolAnswer, CallFailure> call_tool(CartuloServer& server, const json& params) {
    if (auto error = check_members(params, {{"name", &json::is_string, "a string"}}))
        return std::unexpected(CallFailure{true, std::move(*error)});
    const Tool* tool = server.find_tool(params["name"].get_ref<const std::string&>());
    if (!tool) return std::unexpected(CallFailure{true, "tool not found"});
    static const json no_arguments = json::object();
    auto given = params.find("arguments");
    const json& arguments = given == params.end() || given->is_null() ? no_arguments : *given;
    auto answer = run_tool(server, *tool, arguments);
    if (!answer) {
        bool malformed = !arguments.is_object();
        return std::unexpected(CallFailure{malformed, "failed to deserialize parameters: " + answer.error()});
    }
    return std::move(*answer);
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
                {"resources/list", Serve::resources_list},
                {"resources/templates/list", Serve::fixed, resource_templates()},
                {"resources/read", Serve::resources_read},
                {"resources/subscribe", Serve::unserved},
                {"resources/unsubscribe", Serve::unserved},
                {"completion/complete", Serve::unserved},
                {"logging/setLevel", Serve::unserved}},
               {{"server/discover", Serve::fixed,
                 complete(dump(ordered_json{{"supportedVersions", supported_versions()},
                                            {"capabilities", capabilities()},
                                            {"instructions", server_instructions}}),
                          Caching::constant)},
                {"tools/list", Serve::fixed, tools_list(server, rules[1])},
                {"tools/call", Serve::tool_call},
                {"resources/list", Serve::resources_list},
                {"resources/templates/list", Serve::fixed, complete(resource_templates(), Caching::constant)},
                {"resources/read", Serve::resources_read}}} {}

const Dispatcher::Method* Dispatcher::find(Era era, std::string_view method) const {
    for (const Method& m : methods_[static_cast<int>(era)])
        if (m.name == method) return &m;
    return nullptr;
}

std::expected<std::string, std::string> Dispatcher::open(const json& id, const json& params) const {
    return initialize(id, params, true);
}

bool Dispatcher::answers_before_handshake(std::string_view method) const {
    const Method* m = find(Era::handshake, method);
    return !m || m->before_handshake;
}

Answer Dispatcher::answer(const json& id, const std::string& method, const json& params, Era era) const {
    const EraRules& rules_of_era = rules[static_cast<int>(era)];
    if (rules_of_era.refuse)
        if (auto refusal = rules_of_era.refuse(id, params)) return {std::move(*refusal), 400};

    const Method* served = find(era, method);
    switch (served ? served->serve : Serve::unserved) {
        case Serve::fixed:
            return {response(id, served->result)};
        case Serve::initialize: {
            auto answer = initialize(id, params, false);
            return {answer ? std::move(*answer) : error_response(id, invalid_params, answer.error())};
        }
        case Serve::resources_list:
            return {resource_answer(id, list_resources(server_, params), Caching::vault, rules_of_era)};
        case Serve::resources_read:
            return {resource_answer(id, read_resource(server_, params), Caching::vault, rules_of_era)};
        case Serve::tool_call:
            break;
        case Serve::unserved:
            return {error_response(id, method_not_found, method), rules_of_era.unknown_method_status};
    }
    auto called = call_tool(server_, params);
    if (called) {
        const std::string links = rules_of_era.links_documents ? resource_links(called->shown) : std::string();
        return {response(id, rules_of_era.finish(tool_result(called->text, false, links), Caching::none))};
    }
    if (called.error().malformed_request || !rules_of_era.argument_errors_are_tool_errors)
        return {error_response(id, invalid_params, called.error().message)};
    return {response(id, rules_of_era.finish(tool_result(called.error().message, true), Caching::none))};
}

}  // namespace cartulo::mcp
