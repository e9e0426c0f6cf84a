// What a tool runs on: the connection, held under the server's lock for the whole call, and
// the vault that requests naming none use.
#pragma once

#include <string>

#include "cartulo/count_cache.h"
#include "cartulo/sqlite.h"

namespace cartulo::mcp {

struct ToolContext {
    Connection& db;
    CountCache& counts;  // the connection's
    const std::string& default_vault;
};

}  // namespace cartulo::mcp
