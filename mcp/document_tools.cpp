// The document and vault tools: each runs store operations on the locked connection and
// formats the outcome as Markdown for a language model.
#include "document_tools.h"

#include <cstdio>
#include <vector>

#include "cartulo/ocr.h"
#include "cartulo/queries.h"
#include "cartulo/search.h"
#include "cartulo/snippet.h"
#include "cartulo/text.h"
#include "cartulo/vault.h"
#include "answers.h"
#include "paging.h"

namespace cartulo::mcp {

namespace {

// " [fav]" then " [unreviewed]", each only where it applies.
std::string markers(bool is_favorite, int64_t status) {
    std::string out;
    if (is_favorite) out += " [fav]";
    if ((status & status_reviewed) == 0) out += " [unreviewed]";
    return out;
}

std::string_view boolean(bool b) { return b ? "true" : "false"; }

// The lines a document's entry begins with in both listings, a Document or a SearchResult:
// "- **{name}** ({type}, {size} bytes){markers}\n  ID: {doc_id} | Imported: {imported_at}".
template <class Row>
void append_document(std::string& out, const Row& d) {
    append_list_item(out, display_name(d.title, d.filename),
                     " (" + d.content_type + ", " + std::to_string(d.size) + " bytes)" + markers(d.is_favorite, d.status),
                     d.doc_id);
    out.append(" | Imported: ").append(d.imported_at);
}

// The listing's text with the documents it shows, the first `listing.shown` of `rows`.
template <class Row>
ToolAnswer shown_in(Listing listing, const std::vector<Row>& rows) {
    ToolAnswer answer(std::move(listing.text));
    for (size_t i = 0; i < listing.shown; ++i)
        answer.shown.push_back({rows[i].doc_id, display_name(rows[i].title, rows[i].filename)});
    return answer;
}

}  // namespace

const std::string& display_name(const std::optional<std::string>& title, const std::string& filename) {
    return title ? *title : filename;
}

ToolAnswer search_documents(ToolContext& context, const SearchDocumentsRequest& req) {
    const std::string vault = resolve_vault_id(context, req.vault_id);
    // A negative limit keeps its meaning: no bound.
    const Window window{offset_of(req.offset), req.limit.value_or(req.default_limit)};
    auto results = cartulo::search_documents(context.store, req.query, vault, window);
    if (!results) return error_text(results.error());
    if (results->empty()) return std::string("No results found.");
    Entries entries;
    for (const SearchResult& r : *results) {
        char score[32];
        std::snprintf(score, sizeof score, "%.2f", r.score);
        append_document(entries.text(), r);
        entries.text() += "\n  Page: " + std::to_string(r.page_number) + ", Score: " + score +
                          "\n  Snippet: " + r.snippet + "\n\n";
        entries.end_entry();
    }
    return shown_in(fit_listing(std::move(entries), results->more, window.offset,
                                [](size_t n) { return "Found " + std::to_string(n) + " results:\n\n"; }, "",
                                "search_documents"),
                    *results);
}

std::expected<std::string, DocumentFailure> document_text(ToolContext& context, const GetDocumentRequest& req) {
    auto doc = get_document_by_id(context.db(), req.doc_id);
    if (!doc) return std::unexpected(DocumentFailure{true, std::move(doc.error())});
    // A section whose rows hold values it cannot read is left out; a failing read is said, so
    // that a disk fault never passes for a document without tags, contacts or text.
    auto failed = [](Error& e) { return std::unexpected(DocumentFailure{false, std::move(e)}); };
    auto tags = query_document_tags(context.store, req.doc_id);
    if (!tags && tags.error().kind == Error::Kind::sqlite) return failed(tags.error());
    auto contacts = query_document_contacts(context.db(), req.doc_id);
    if (!contacts && contacts.error().kind == Error::Kind::sqlite) return failed(contacts.error());
    auto read_pages = get_document_ocr_text(context.db(), req.doc_id, req.first_page.value_or(INT64_MIN),
                                            req.last_page.value_or(INT64_MAX));
    if (!read_pages && read_pages.error().kind == Error::Kind::sqlite) return failed(read_pages.error());
    const auto pages = std::move(read_pages).value_or(std::vector<OcrPage>{});

    const Document& d = *doc;
    std::string out = "# " + display_name(d.title, d.filename) + "\n\n- **ID**: " + d.doc_id +
                      "\n- **Filename**: " + d.filename + "\n- **Type**: " + d.content_type +
                      "\n- **Size**: " + std::to_string(d.size) + " bytes\n- **Created**: " + d.created_at +
                      "\n- **Imported**: " + d.imported_at + "\n- **Favorite**: " +
                      std::string(boolean(d.is_favorite)) + "\n- **Reviewed**: " +
                      std::string(boolean(d.is_reviewed())) + "\n";
    if (d.category_id) out += "- **Category ID**: " + *d.category_id + "\n";
    if (d.summary) out += "- **Summary**: " + *d.summary + "\n";
    if (d.contact_name) out += "- **Contact**: " + *d.contact_name + "\n";
    if (d.deleted_at) out += "- **Deleted at**: " + *d.deleted_at + "\n";
    if (tags && !tags->empty()) {
        std::vector<std::string> names;
        for (const auto& t : *tags) names.push_back(t.name);
        out += "\n**Tags**: " + join(names, ", ") + "\n";
    }
    if (contacts && !contacts->empty()) {
        out += "\n**Contacts**:\n";
        for (const auto& c : *contacts) out += "- " + c.name + " (" + c.contact_id + ")\n";
    }
    if (!pages.empty()) {
        out += "\n**OCR Text**:\n";
        // Whole pages while the answer fits, always the first; then where to go on.
        auto more_pages = [&](int32_t next) {
            return "More pages follow: call get_document with first_page " + std::to_string(next) +
                   (req.last_page ? " and last_page " + std::to_string(*req.last_page) : "") + ".\n";
        };
        for (size_t i = 0; i < pages.size(); ++i) {
            std::string block =
                "--- Page " + std::to_string(pages[i].page_number) + " ---\n" + pages[i].ocr_text + "\n\n";
            size_t after = i + 1 < pages.size() ? more_pages(pages[i + 1].page_number).size() : 0;
            if (i > 0 && out.size() + block.size() + after > answer_budget) {
                out += more_pages(pages[i].page_number);  // fits: the page before left room for it
                break;
            }
            out += block;
        }
    }
    return out;
}

std::string get_document(ToolContext& context, const GetDocumentRequest& req) {
    auto text = document_text(context, req);
    if (text) return std::move(*text);
    if (text.error().lookup) return "Error: document not found (" + text.error().error.message + ")";
    return error_text(text.error().error);
}

ToolAnswer list_documents(ToolContext& context, const ListDocumentsRequest& req) {
    DocumentFilter f;
    f.vault_id = resolve_vault_id(context, req.vault_id);
    f.search = req.search.to_optional();
    f.content_type = req.content_type.to_optional();
    f.category_id = req.category_id.to_optional();
    f.tag_id = req.tag_id.to_optional();
    f.contact_id = req.contact_id.to_optional();
    f.sort_by = req.sort_by.to_optional();
    f.sort_dir = req.sort_dir.to_optional();
    f.include_deleted = req.include_deleted.value_or(false);
    f.deleted_only = req.deleted_only.value_or(false);
    f.favorites_only = req.favorites_only.value_or(false);
    f.unreviewed_only = req.unreviewed_only.value_or(false);
    f.reviewed_only = req.reviewed_only.value_or(false);
    f.hide_processing = req.hide_processing.value_or(false);
    f.offset = offset_of(req.offset);
    f.limit = limit_of(req.limit, req.default_limit, req.default_limit);

    auto docs = cartulo::list_documents(context.db(), f);
    if (!docs) return error_text(docs.error());
    if (docs->empty()) return std::string("No documents found.");
    Entries entries;
    for (const Document& d : *docs) {
        std::string& out = entries.text();
        if (entries.count()) out += "\n\n";
        append_document(out, d);
        if (d.category_name) out += " | Category: " + *d.category_name;
        if (d.contact_name) out += " | Contact: " + *d.contact_name;
        if (d.summary) out += "\n    " + truncate_snippet(*d.summary, 80);
        entries.end_entry();
    }
    return shown_in(fit_listing(std::move(entries), docs->more, f.offset,
                                [](size_t n) { return "Found " + std::to_string(n) + " documents:\n\n"; },
                                "\n\n", "list_documents"),
                    *docs);
}

std::string update_document(ToolContext& context, const UpdateDocumentRequest& req) {
    // An explicit null clears the category, as the tool's description promises; absent keeps it.
    DocumentChanges changes{req.title.to_optional(), req.summary.to_optional(), req.category_id,
                            req.is_favorite.to_optional()};
    if (changes.empty()) return "No fields to update.";
    auto found = cartulo::update_document(context.db(), req.doc_id, changes);
    if (!found) return error_text(found.error());
    if (!*found) return "Error: document not found.";
    return "Document " + req.doc_id + " updated.";
}

std::string get_document_tags(ToolContext& context, const GetDocumentTagsRequest& req) {
    auto tags = query_document_tags(context.store, req.doc_id);
    if (!tags) return error_text(tags.error());
    if (tags->empty()) return "Document " + req.doc_id + " has no tags.";
    std::string out = "Tags for document " + req.doc_id + ":\n\n";
    for (const Tag& t : *tags) {
        if (&t != &tags->front()) out += "\n";
        append_list_item(out, t.name, t.color ? " (" + *t.color + ")" : "", t.tag_id);
    }
    return out;
}

std::string list_vaults(ToolContext& context, const ListVaultsRequest&) {
    auto vaults = cartulo::list_vaults(context.db());
    if (!vaults) return error_text(vaults.error());
    if (vaults->empty()) return "No vaults found.";
    std::string out = std::to_string(vaults->size()) + " vaults:\n\n";
    for (const Vault& v : *vaults) {
        if (&v != &vaults->front()) out += "\n";
        append_list_item(out, v.name, (v.icon ? " (" + *v.icon + ")" : "") + (v.is_default ? " [default]" : ""),
                         v.vault_id);
    }
    return out;
}

std::string move_document_to_vault(ToolContext& context, const MoveDocumentToVaultRequest& req) {
    auto moved = cartulo::move_document_to_vault(context.db(), req.doc_id, req.target_vault_id);
    if (!moved) return error_text(moved.error());
    switch (*moved) {
        case MoveOutcome::no_such_vault: return "Error: target vault not found.";
        case MoveOutcome::no_such_document: return "Error: document not found.";
        case MoveOutcome::moved: break;
    }
    return "Document " + req.doc_id + " moved to vault " + req.target_vault_id + ".";
}

}  // namespace cartulo::mcp
