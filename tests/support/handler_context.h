// What a handler runs on, for tests that call handlers directly: a connection of its own to
// the fixture's vault file, opened on first use as the server opens it at start-up.
#pragma once

#include <optional>
#include <string>

#include "tool_context.h"
#include "temp_db.h"

namespace cartulo::testing {

class HandlerContext {
public:
    HandlerContext(std::string path, std::string default_vault)
        : path_(std::move(path)), default_vault_(std::move(default_vault)) {}

    mcp::ToolContext& operator()() {
        if (!context_) {
            store_.emplace(open_vault_quietly(path_));
            context_.emplace(mcp::ToolContext{*store_, default_vault_});
        }
        return *context_;
    }

private:
    std::string path_;
    std::string default_vault_;
    std::optional<Store> store_;
    std::optional<mcp::ToolContext> context_;
};

}  // namespace cartulo::testing
