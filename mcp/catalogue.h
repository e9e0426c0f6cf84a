// The tool catalogue: every tool once, with its description, input schema, behaviour hints
// and the decoding of its arguments into the work its handler does.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tool_context.h"

namespace cartulo::mcp {

// A tool's work once its arguments have decoded: it runs on the locked connection and
// returns its answer.
using ToolRun = std::function<ToolAnswer(ToolContext&)>;

struct Tool {
    std::string_view name;
    std::string_view description;
    std::shared_ptr<const nlohmann::ordered_json> input_schema;
    nlohmann::ordered_json annotations;
    // Decodes "tools/call" arguments into the tool's work, or the decoder's description of the
    // first problem with them.
    std::expected<ToolRun, std::string> (*decode)(const nlohmann::json& arguments);
    // The tool only reads the vault, so it may run on a read connection.
    bool reads_only = false;
};

// The tool as "tools/list" shows it: name, description, inputSchema, annotations.
nlohmann::ordered_json listed(const Tool& tool);

// All 23 tools, by name.
std::vector<Tool> catalogue();

}  // namespace cartulo::mcp
