// The tool catalogue: every tool once, with its description, input schema, behaviour hints
// and the call that decodes its arguments and runs its handler.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cartulo/count_cache.h"
#include "cartulo/sqlite.h"

namespace cartulo::mcp {

class CartuloServer;

// What a tool handler works on: the connection, held under the server's lock for the whole
// call, and the vault that requests naming none use.
struct ToolContext {
    Connection& db;
    CountCache& counts;  // the connection's
    const std::string& default_vault;
};

struct Tool {
    std::string_view name;
    std::string_view description;
    std::shared_ptr<const nlohmann::ordered_json> input_schema;
    nlohmann::ordered_json annotations;
    // Decodes the arguments and runs the handler through the server: the answer text, or the
    // decoder's description of the first problem with the arguments.
    std::expected<std::string, std::string> (*call)(CartuloServer& server, const nlohmann::json& arguments);
    // The same decoding alone: the first problem, or none.
    std::optional<std::string> (*check)(const nlohmann::json& arguments) = nullptr;
};

// The tool as "tools/list" shows it: name, description, inputSchema, annotations.
nlohmann::ordered_json listed(const Tool& tool);

// All 23 tools, by name.
std::vector<Tool> catalogue();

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
