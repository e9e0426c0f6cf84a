#include "server.h"

#include <algorithm>
#include <cstdio>

namespace cartulo::mcp {

CartuloServer::CartuloServer(Store store, std::string default_vault, std::vector<Tool> tools)
    : store_(std::move(store)),
      db_file_(FileIdentity::of(store_.db())),
      default_vault_(std::move(default_vault)),
      tools_(std::move(tools)) {}

std::string CartuloServer::replaced_answer() {
    std::string text = "Error: the database file " + db_file_.path() +
                       " was replaced while the server was running; restart the server to use the new file.";
    std::call_once(replaced_reported_, [&] { std::fprintf(stderr, "%s\n", text.c_str()); });
    return text;
}

const Tool* CartuloServer::find_tool(std::string_view name) const {
    auto it = std::ranges::find(tools_, name, &Tool::name);
    return it != tools_.end() ? &*it : nullptr;
}

}  // namespace cartulo::mcp
