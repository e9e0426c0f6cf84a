#include "server.h"

#include <algorithm>

namespace cartulo::mcp {

CartuloServer::CartuloServer(Connection db, std::string default_vault, std::vector<Tool> tools)
    : db_(std::move(db)), default_vault_(std::move(default_vault)), tools_(std::move(tools)) {
    std::ranges::sort(tools_, {}, &Tool::name);
}

const Tool* CartuloServer::find_tool(std::string_view name) const {
    auto it = std::ranges::lower_bound(tools_, name, {}, &Tool::name);
    return it != tools_.end() && it->name == name ? &*it : nullptr;
}

}  // namespace cartulo::mcp
