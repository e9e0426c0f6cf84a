#include "answers.h"

#include <cstdio>

namespace cartulo::mcp {

std::string error_text(const Error& error) { return "Error: " + error.message; }

void append_list_item(std::string& out, std::string_view name, std::string_view rest, std::string_view id) {
    out.append("- **").append(name).append("**").append(rest).append("\n  ID: ").append(id);
}

std::string resolve_vault_id(const ToolContext& context, const Nullable<std::string>& requested) {
    std::string vault = requested.value_or(context.default_vault);
    std::fprintf(stderr, "[MCP] resolve_vault_id -> %s\n", vault.c_str());
    return vault;
}

}  // namespace cartulo::mcp
