// What a tool runs on: the connection, held under the server's lock for the whole call, and
// the vault that requests naming none use.
#pragma once

#include <string>
#include <vector>

#include "cartulo/count_cache.h"
#include "cartulo/search_cache.h"
#include "cartulo/sqlite.h"

namespace cartulo::mcp {

// A document an answer shows: its identifier and its name as the answer shows it.
struct ShownDocument {
    std::string doc_id;
    std::string name;
};

struct ToolContext {
    Connection& db;
    CountCache& counts;  // the connection's
    SearchCache& search;  // the connection's
    const std::string& default_vault;
    // Where the listings note the documents they show, for a client that can open them as
    // resources; null when none can.
    std::vector<ShownDocument>* shown = nullptr;
};

}  // namespace cartulo::mcp
