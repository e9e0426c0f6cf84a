#include "messages.h"

namespace cartulo::mcp {

using nlohmann::json;
using nlohmann::ordered_json;

std::string response(const json& id, std::string_view result) {
    std::string line = "{\"jsonrpc\":\"2.0\",\"id\":";
    line += dump(id);
    line += ",\"result\":";
    line += result;
    line += '}';
    return line;
}

std::string error_response(const json& id, int code, std::string_view message, ordered_json data) {
    ordered_json error = {{"code", code}, {"message", message}};
    if (!data.is_null()) error["data"] = std::move(data);
    return dump(ordered_json{{"jsonrpc", "2.0"}, {"id", id}, {"error", std::move(error)}});
}

ordered_json tool_result(std::string text, bool is_error) {
    return {{"content", ordered_json::array({{{"type", "text"}, {"text", std::move(text)}}})}, {"isError", is_error}};
}

const json& params_of(const json& message) {
    static const json none;
    auto it = message.find("params");
    return it == message.end() ? none : *it;
}

}  // namespace cartulo::mcp
