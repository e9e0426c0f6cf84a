// Handlers of the document and search tools. Each runs on a connection whose lock the server
// holds for the whole call and returns the answer text; failures are words in that text.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "cartulo/error.h"
#include "records.h"
#include "tool_context.h"

namespace cartulo::mcp {

// A document's name as the tools show it: its title when set, even when empty, else its file name.
const std::string& display_name(const std::optional<std::string>& title, const std::string& filename);

// Why a document's text could not be built: its own lookup failed (`lookup`; Error::no_rows
// when no document has the identifier), or a read of its tags, contacts or pages did.
struct DocumentFailure {
    bool lookup;
    Error error;
};
// What get_document answers when every read succeeds; also the text of a document resource.
std::expected<std::string, DocumentFailure> document_text(ToolContext& context, const GetDocumentRequest& req);

// The listings answer the documents they show beside their text.
ToolAnswer search_documents(ToolContext& context, const SearchDocumentsRequest& req);
std::string get_document(ToolContext& context, const GetDocumentRequest& req);
ToolAnswer list_documents(ToolContext& context, const ListDocumentsRequest& req);
std::string update_document(ToolContext& context, const UpdateDocumentRequest& req);
std::string get_document_tags(ToolContext& context, const GetDocumentTagsRequest& req);
std::string list_vaults(ToolContext& context, const ListVaultsRequest& req);
std::string move_document_to_vault(ToolContext& context, const MoveDocumentToVaultRequest& req);

}  // namespace cartulo::mcp
