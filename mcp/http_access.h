// Who may use the HTTP endpoint: the bearer token and where it comes from, and the Host and
// Origin checks that keep out web pages a browser was led to this machine by (DNS rebinding).
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cartulo::mcp {

// `bytes` random bytes from the kernel, as lower-case hex.
std::string random_hex(size_t bytes);

// Whether `host` (a name or an address; IPv6 with or without brackets) is this machine's
// loopback: localhost, 127.0.0.0/8 or ::1.
bool is_loopback_host(std::string_view host);

// Where the token made on first start lives: $XDG_CONFIG_HOME/cartulo/mcp-token, or
// ~/.config/cartulo/mcp-token without that variable.
std::filesystem::path generated_token_path();

// The bearer token: the file named by --token-file, else CARTULO_MCP_TOKEN, else the file made
// on first start (32 random bytes in hex, readable by the user alone, in a folder only the user
// may enter), whose path, never the token, is written to standard error. The error is the line
// the user reads.
std::expected<std::string, std::string> load_token(const std::optional<std::string>& token_file);

// Compares in time that depends on the presented token's length only, never on where the two
// first differ.
bool tokens_equal(std::string_view presented, std::string_view expected);

struct AccessRules {
    std::optional<std::string> token;  // none with --no-auth
    std::string bound_host;            // the address served, IPv6 without brackets
    std::vector<std::string> allowed_origins;  // given with --allow-origin
};

// Why a request may not pass: its HTTP status and the words said.
struct Refusal {
    int status;
    std::string message;
};

// Host must name the bound address or loopback (403); an Origin, when sent, must be a loopback
// origin or an allowed one (403); then the token (401). Absent headers are nullopt.
std::optional<Refusal> check_access(const AccessRules& rules, std::optional<std::string_view> host,
                                    std::optional<std::string_view> origin,
                                    std::optional<std::string_view> authorization);

}  // namespace cartulo::mcp
