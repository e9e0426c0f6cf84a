// What the tools' answer texts share: the words for a failure, the list item, and the vault a
// listing settles on.
#pragma once

#include <string>
#include <string_view>

#include "cartulo/error.h"
#include "cartulo/nullable.h"
#include "tool_context.h"

namespace cartulo::mcp {

// "Error: {message}", the store's own message.
std::string error_text(const Error& error);

// Appends "- **{name}**{rest}\n  ID: {id}", the item every listing is made of.
void append_list_item(std::string& out, std::string_view name, std::string_view rest, std::string_view id);

// The vault a request works on: the one it names, else the default one. Says which on
// standard error, as the desktop application's log does.
std::string resolve_vault_id(const ToolContext& context, const Nullable<std::string>& requested);

}  // namespace cartulo::mcp
