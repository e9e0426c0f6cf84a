// MCP over HTTP: one endpoint, /mcp, one JSON-RPC message per POST, answered as one JSON
// object, in both protocol eras. The handshake era opens a session with "initialize" and names
// it in Mcp-Session-Id on every later request; the stateless revision's requests are complete
// in themselves and mirror their method and target in headers. Both are answered by the same
// dispatcher as standard input and output.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "http_access.h"
#include "server.h"

namespace cartulo::mcp {

struct ListenAddress {
    std::string host;  // IPv6 without brackets
    int port;          // 0: any free port
};

// "[HOST:]PORT", HOST a name, an IPv4 address or a bracketed IPv6 address; 127.0.0.1 when
// absent.
std::expected<ListenAddress, std::string> parse_listen_address(std::string_view text);

// Serves until SIGINT or SIGTERM, then finishes the requests in flight: the exit status.
// Writes "listening on http://HOST:PORT/mcp" to standard error once it accepts connections.
int serve_http(CartuloServer& server, const ListenAddress& address, AccessRules access);

}  // namespace cartulo::mcp
