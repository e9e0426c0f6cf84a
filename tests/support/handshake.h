// The lines a client sends to open an MCP session with cartulo-mcp: the initialize request
// (id 0) and the initialized notification. Single lines carry no line feed; `handshake`, the
// two of them as a client writes them to the program's input, ends each with one.
#pragma once

#include <string>
#include <string_view>

namespace cartulo::testing {

// The initialize request for `protocol_version`, with no capabilities.
inline std::string initialize_request(std::string_view protocol_version = "2025-03-26") {
    return R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":")" +
           std::string(protocol_version) + R"(","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";
}

inline const std::string initialized_notification = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

inline const std::string handshake = initialize_request() + "\n" + initialized_notification + "\n";

}  // namespace cartulo::testing
