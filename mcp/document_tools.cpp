// Placeholders until the store operations behind these tools land.
#include "document_tools.h"

#include <cstdio>

#include "cartulo/search.h"

namespace cartulo::mcp {

std::string search_documents(CartuloServer& server, const SearchDocumentsRequest& req) {
    std::lock_guard lock(server.db_mutex);
    const std::string vault = req.vault_id.value_or(server.default_vault);
    std::fprintf(stderr, "[MCP] resolve_vault_id -> %s\n", vault.c_str());
    auto results = cartulo::search_documents(server.db, req.query, vault, req.limit.value_or(20));
    if (!results) return "Error: " + results.error().message;
    if (results->empty()) return "No results found.";
    std::string out = "Found " + std::to_string(results->size()) + " results:\n\n";
    for (const SearchResult& r : *results) {
        char score[32];
        std::snprintf(score, sizeof score, "%.2f", r.score);
        out += "- **" + r.title.value_or(r.filename) + "** (" + r.content_type + ", " + std::to_string(r.size) +
               " bytes)" + (r.is_favorite ? " [fav]" : "") + ((r.status & status_reviewed) ? "" : " [unreviewed]") +
               "\n  ID: " + r.doc_id + " | Imported: " + r.imported_at + "\n  Page: " + std::to_string(r.page_number) +
               ", Score: " + score + "\n  Snippet: " + r.snippet + "\n\n";
    }
    return out;
}
std::string get_document(CartuloServer&, const GetDocumentRequest&) { return "Error: not implemented yet."; }
std::string list_documents(CartuloServer&, const ListDocumentsRequest&) { return "Error: not implemented yet."; }
std::string update_document(CartuloServer&, const UpdateDocumentRequest&) { return "Error: not implemented yet."; }
std::string get_document_tags(CartuloServer&, const GetDocumentTagsRequest&) { return "Error: not implemented yet."; }
std::string list_vaults(CartuloServer&, const ListVaultsRequest&) { return "Error: not implemented yet."; }
std::string move_document_to_vault(CartuloServer&, const MoveDocumentToVaultRequest&) { return "Error: not implemented yet."; }

}  // namespace cartulo::mcp
