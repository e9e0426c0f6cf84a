// The lines a client sends to open an MCP session with cartulo-mcp: the initialize request
// (id 0) and the initialized notification, each ending in a line feed.
#pragma once

#include <string>

namespace cartulo::testing {

inline const std::string handshake =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
    "\n"
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
    "\n";

}  // namespace cartulo::testing
