// Handlers of the document and search tools. Each holds the connection lock for its whole
// body and returns the answer text; failures are words in that text.
#pragma once

#include <string>

#include "catalogue.h"
#include "server.h"

namespace cartulo::mcp {

std::string search_documents(CartuloServer& server, const SearchDocumentsRequest& req);
std::string get_document(CartuloServer& server, const GetDocumentRequest& req);
std::string list_documents(CartuloServer& server, const ListDocumentsRequest& req);
std::string update_document(CartuloServer& server, const UpdateDocumentRequest& req);
std::string get_document_tags(CartuloServer& server, const GetDocumentTagsRequest& req);
std::string list_vaults(CartuloServer& server, const ListVaultsRequest& req);
std::string move_document_to_vault(CartuloServer& server, const MoveDocumentToVaultRequest& req);

}  // namespace cartulo::mcp
