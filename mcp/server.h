// The server object: the one database connection behind its lock, the default vault and the
// tool router.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "cartulo/build_config.h"
#include "cartulo/sqlite.h"
#include "catalogue.h"

namespace cartulo::mcp {

// How the server introduces itself, in the initialize handshake and in "server/discover" alike.
constexpr std::string_view server_name = "cartulo-mcp";
constexpr std::string_view server_version = cartulo::version;
constexpr std::string_view server_instructions =
    "Cartulo MCP server \u2014 manage your personal document vault. You can search, list, and update documents, "
    "manage tags/categories/contacts, and query OCR text.";

// The protocol revisions spoken: one through the initialize handshake, the other request by
// request with no handshake at all.
constexpr std::string_view handshake_protocol_version = "2025-03-26";
constexpr std::string_view stateless_protocol_version = "2026-07-28";

struct CartuloServer {
    CartuloServer(Connection db, std::string default_vault)
        : db(std::move(db)), default_vault(std::move(default_vault)), router(build_router()) {}

    // Held by a tool handler from its start until its answer text is built.
    std::mutex db_mutex;
    Connection db;
    const std::string default_vault;
    // Built once here and only read afterwards (tests add tools of their own before serving).
    ToolRouter router;
};

}  // namespace cartulo::mcp
