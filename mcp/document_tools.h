// Handlers of the document and search tools. Each runs on a connection whose lock the server
// holds for the whole call and returns the answer text; failures are words in that text.
#pragma once

#include <string>

#include "records.h"
#include "tool_context.h"

namespace cartulo::mcp {

std::string search_documents(ToolContext& context, const SearchDocumentsRequest& req);
std::string get_document(ToolContext& context, const GetDocumentRequest& req);
std::string list_documents(ToolContext& context, const ListDocumentsRequest& req);
std::string update_document(ToolContext& context, const UpdateDocumentRequest& req);
std::string get_document_tags(ToolContext& context, const GetDocumentTagsRequest& req);
std::string list_vaults(ToolContext& context, const ListVaultsRequest& req);
std::string move_document_to_vault(ToolContext& context, const MoveDocumentToVaultRequest& req);

}  // namespace cartulo::mcp
