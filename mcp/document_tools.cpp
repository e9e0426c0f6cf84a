// Placeholders until the store operations behind these tools land.
#include "document_tools.h"

namespace cartulo::mcp {

std::string search_documents(CartuloServer&, const SearchDocumentsRequest&) { return "Error: not implemented yet."; }
std::string get_document(CartuloServer&, const GetDocumentRequest&) { return "Error: not implemented yet."; }
std::string list_documents(CartuloServer&, const ListDocumentsRequest&) { return "Error: not implemented yet."; }
std::string update_document(CartuloServer&, const UpdateDocumentRequest&) { return "Error: not implemented yet."; }
std::string get_document_tags(CartuloServer&, const GetDocumentTagsRequest&) { return "Error: not implemented yet."; }
std::string list_vaults(CartuloServer&, const ListVaultsRequest&) { return "Error: not implemented yet."; }
std::string move_document_to_vault(CartuloServer&, const MoveDocumentToVaultRequest&) { return "Error: not implemented yet."; }

}  // namespace cartulo::mcp
