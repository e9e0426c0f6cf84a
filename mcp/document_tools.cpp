// The document tools: each runs store operations or its own few statements on the locked
// connection, and formats the outcome as Markdown for a language model.
#include "document_tools.h"

#include <cstdio>
#include <vector>

#include "cartulo/ocr.h"
#include "cartulo/queries.h"
#include "cartulo/search.h"
#include "cartulo/snippet.h"
#include "cartulo/text.h"
#include "paging.h"

namespace cartulo::mcp {

namespace {

std::string error_text(const Error& e) { return "Error: " + e.message; }

// " [fav]" then " [unreviewed]", each only where it applies.
std::string markers(bool is_favorite, int64_t status) {
    std::string out;
    if (is_favorite) out += " [fav]";
    if ((status & status_reviewed) == 0) out += " [unreviewed]";
    return out;
}

std::string_view boolean(bool b) { return b ? "true" : "false"; }

std::string list_item(const Document& d) {
    std::string out = "- **" + display_name(d.title, d.filename) + "** (" + d.content_type + ", " +
                      std::to_string(d.size) + " bytes)" + markers(d.is_favorite, d.status) +
                      "\n  ID: " + d.doc_id + " | Imported: " + d.imported_at;
    if (d.category_name) out += " | Category: " + *d.category_name;
    if (d.contact_name) out += " | Contact: " + *d.contact_name;
    if (d.summary) out += "\n    " + truncate_snippet(*d.summary, 80);
    return out;
}

struct Vault {
    std::string vault_id;
    std::string name;
    bool is_default = false;
    std::optional<std::string> icon;
};

Result<Vault> vault_from_row(const Row& row) {
    return read_record(row, 0, &Vault::vault_id, &Vault::name, &Vault::is_default, &Vault::icon);
}

}  // namespace

const std::string& display_name(const std::optional<std::string>& title, const std::string& filename) {
    return title ? *title : filename;
}

std::string search_documents(ToolContext& context, const SearchDocumentsRequest& req) {
    const std::string vault = req.vault_id.value_or(context.default_vault);
    std::fprintf(stderr, "[MCP] resolve_vault_id -> %s\n", vault.c_str());
    // The results at offset .. offset+limit-1 of the search for offset+limit places, and one
    // place more to learn whether more follow; a negative limit keeps its meaning: no bound.
    const int64_t offset = offset_of(req.offset);
    const int64_t limit = req.limit.value_or(20);
    const int64_t places = limit < 0 ? limit : saturating_add(saturating_add(offset, limit), 1);
    auto results = cartulo::search_documents(context.db, req.query, vault, places);
    if (!results) return error_text(results.error());
    const auto first = std::min<size_t>(results->size(), static_cast<size_t>(offset));
    const bool more_beyond = limit >= 0 && static_cast<int64_t>(results->size()) == places;
    const size_t end = more_beyond ? results->size() - 1 : results->size();
    if (first == end) return "No results found.";
    Entries entries;
    for (size_t i = first; i < end; ++i) {
        const SearchResult& r = (*results)[i];
        char score[32];
        std::snprintf(score, sizeof score, "%.2f", r.score);
        entries.text() += "- **" + display_name(r.title, r.filename) + "** (" + r.content_type + ", " +
                          std::to_string(r.size) + " bytes)" + markers(r.is_favorite, r.status) + "\n  ID: " +
                          r.doc_id + " | Imported: " + r.imported_at + "\n  Page: " + std::to_string(r.page_number) +
                          ", Score: " + score + "\n  Snippet: " + r.snippet + "\n\n";
        entries.end_entry();
    }
    size_t shown = 0;
    std::string text = fit_listing(std::move(entries), more_beyond, offset,
                                   [](size_t n) { return "Found " + std::to_string(n) + " results:\n\n"; }, "",
                                   "search_documents", &shown);
    for (size_t i = first; context.shown && i < first + shown; ++i)
        context.shown->push_back({(*results)[i].doc_id, display_name((*results)[i].title, (*results)[i].filename)});
    return text;
}

std::expected<std::string, DocumentFailure> document_text(ToolContext& context, const GetDocumentRequest& req) {
    auto doc = get_document_by_id(context.db, req.doc_id);
    if (!doc) return std::unexpected(DocumentFailure{true, std::move(doc.error())});
    // A section whose rows hold values it cannot read is left out; a failing read is said, so
    // that a disk fault never passes for a document without tags, contacts or text.
    auto failed = [](Error& e) { return std::unexpected(DocumentFailure{false, std::move(e)}); };
    auto tags = query_document_tags(context.db, context.counts, req.doc_id);
    if (!tags && tags.error().kind == Error::Kind::sqlite) return failed(tags.error());
    auto contacts = query_document_contacts(context.db, req.doc_id);
    if (!contacts && contacts.error().kind == Error::Kind::sqlite) return failed(contacts.error());
    auto read_pages = get_document_ocr_text(context.db, req.doc_id, req.first_page.value_or(INT64_MIN),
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

std::string list_documents(ToolContext& context, const ListDocumentsRequest& req) {
    DocumentFilter f;
    f.vault_id = req.vault_id.value_or(context.default_vault);
    std::fprintf(stderr, "[MCP] resolve_vault_id -> %s\n", f.vault_id.c_str());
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
    // One document more than shown, to learn whether more follow.
    const int64_t limit = limit_of(req.limit, 100, 100);
    f.offset = offset_of(req.offset);
    f.limit = limit + 1;

    auto docs = cartulo::list_documents(context.db, f);
    if (!docs) return error_text(docs.error());
    if (docs->empty()) return "No documents found.";
    const bool more_beyond = static_cast<int64_t>(docs->size()) > limit;
    if (more_beyond) docs->pop_back();
    Entries entries;
    for (const auto& d : *docs) {
        if (entries.count()) entries.text() += "\n\n";
        entries.text() += list_item(d);
        entries.end_entry();
    }
    size_t shown = 0;
    std::string text = fit_listing(std::move(entries), more_beyond, f.offset,
                                   [](size_t n) { return "Found " + std::to_string(n) + " documents:\n\n"; },
                                   "\n\n", "list_documents", &shown);
    for (size_t i = 0; context.shown && i < shown; ++i)
        context.shown->push_back({(*docs)[i].doc_id, display_name((*docs)[i].title, (*docs)[i].filename)});
    return text;
}

std::string update_document(ToolContext& context, const UpdateDocumentRequest& req) {
    // Assignments and parameters in the fixed field order; parameter n is the n-th value.
    std::vector<std::string> assignments;
    std::vector<std::optional<std::string>> texts;  // nullopt binds NULL
    std::optional<int64_t> favorite;  // the last assignment when given
    auto assign_text = [&](std::string_view column, std::optional<std::string> value) {
        texts.push_back(std::move(value));
        assignments.push_back(std::string(column) + " = ?" + std::to_string(assignments.size() + 1));
    };
    if (req.title) assign_text("title", *req.title);
    if (req.summary) assign_text("summary", *req.summary);
    // An explicit null clears the category, as the tool's description promises; absent keeps it.
    if (req.category_id || req.category_id.is_null()) assign_text("category_id", req.category_id.to_optional());
    if (req.is_favorite) {
        favorite = *req.is_favorite ? 1 : 0;
        assignments.push_back("is_favorite = ?" + std::to_string(assignments.size() + 1));
    }
    if (assignments.empty()) return "No fields to update.";

    int doc_param = static_cast<int>(assignments.size()) + 1;
    auto stmt = context.db.prepare("UPDATE documents SET " + join(assignments, ", ") + " WHERE doc_id = ?" +
                                  std::to_string(doc_param));
    if (!stmt) return error_text(stmt.error());
    for (size_t i = 0; i < texts.size(); ++i) stmt->bind(static_cast<int>(i + 1), texts[i]);
    if (favorite) stmt->bind(static_cast<int>(assignments.size()), *favorite);
    stmt->bind(doc_param, req.doc_id);
    auto changed = stmt->execute();
    if (!changed) return error_text(changed.error());
    if (*changed == 0) return "Error: document not found.";
    return "Document " + req.doc_id + " updated.";
}

std::string get_document_tags(ToolContext& context, const GetDocumentTagsRequest& req) {
    auto tags = query_document_tags(context.db, context.counts, req.doc_id);
    if (!tags) return error_text(tags.error());
    if (tags->empty()) return "Document " + req.doc_id + " has no tags.";
    std::vector<std::string> items;
    for (const auto& t : *tags)
        items.push_back("- **" + t.name + "**" + (t.color ? " (" + *t.color + ")" : "") + "\n  ID: " + t.tag_id);
    return "Tags for document " + req.doc_id + ":\n\n" + join(items, "\n");
}

std::string list_vaults(ToolContext& context, const ListVaultsRequest&) {
    auto stmt = context.db.prepare(
        "SELECT vault_id, name, is_default, icon, created_at FROM vaults ORDER BY is_default DESC, created_at ASC");
    if (!stmt) return error_text(stmt.error());
    std::vector<std::string> items;
    for (;;) {
        auto more = stmt->step();
        if (!more) return error_text(more.error());
        if (!*more) break;
        // A vault row the application left incomplete is skipped, not reported.
        auto v = vault_from_row(stmt->row());
        if (!v) continue;
        items.push_back("- **" + v->name + "**" + (v->icon ? " (" + *v->icon + ")" : "") +
                        (v->is_default ? " [default]" : "") + "\n  ID: " + v->vault_id);
    }
    if (items.empty()) return "No vaults found.";
    return std::to_string(items.size()) + " vaults:\n\n" + join(items, "\n");
}

std::string move_document_to_vault(ToolContext& context, const MoveDocumentToVaultRequest& req) {
    auto count = context.db.prepare("SELECT COUNT(*) FROM vaults WHERE vault_id = ?1");
    if (!count) return error_text(count.error());
    count->bind(1, req.target_vault_id);
    auto vaults = count->first([](const Row& r) { return r.int64(0); });
    if (!vaults) return error_text(vaults.error());
    if (*vaults <= 0) return "Error: target vault not found.";

    auto move = context.db.prepare("UPDATE documents SET vault_id = ?1 WHERE doc_id = ?2");
    if (!move) return error_text(move.error());
    move->bind(1, req.target_vault_id).bind(2, req.doc_id);
    auto changed = move->execute();
    if (!changed) return error_text(changed.error());
    if (*changed == 0) return "Error: document not found.";
    return "Document " + req.doc_id + " moved to vault " + req.target_vault_id + ".";
}

}  // namespace cartulo::mcp
