// The server object: the one database connection behind its lock, the default vault and the
// tool router.
#pragma once

#include <mutex>
#include <string>

#include "cartulo/sqlite.h"
#include "catalogue.h"

namespace cartulo::mcp {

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
