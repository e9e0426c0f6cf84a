// What a tool runs on: a store handle, held under its server's lock for the whole call, and
// the vault that requests naming none use.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cartulo/sqlite.h"
#include "cartulo/store.h"

namespace cartulo::mcp {

// A document an answer shows: its identifier and its name as the answer shows it.
struct ShownDocument {
    std::string doc_id;
    std::string name;
};

// What a tool answers: its text, and the documents the text shows, which a client that can
// open resources is offered as links.
struct ToolAnswer {
    ToolAnswer(std::string text, std::vector<ShownDocument> shown = {})
        : text(std::move(text)), shown(std::move(shown)) {}
    std::string text;
    std::vector<ShownDocument> shown;
};

struct ToolContext {
    Store& store;
    const std::string& default_vault;

    Connection& db() { return store.db(); }
};

}  // namespace cartulo::mcp
