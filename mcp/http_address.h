// Where --http listens.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace cartulo::mcp {

struct ListenAddress {
    std::string host;  // IPv6 without brackets
    int port;          // 0: any free port
};

// "[HOST:]PORT", HOST a name, an IPv4 address or a bracketed IPv6 address; 127.0.0.1 when
// absent.
std::expected<ListenAddress, std::string> parse_listen_address(std::string_view text);

}  // namespace cartulo::mcp
