// The argument record of every tool. Each record lists its fields once, in declared order,
// with the JSON argument's name and description: decoding, the input schema and the fuzz
// target all walk that list. Records hold no defaults; the handlers apply them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cartulo/nullable.h"

namespace cartulo::mcp {

// fields(f) calls f(name, description, member) once per field. An optional field is a
// Nullable: absent and null both mean "not given", but some tools treat an explicit null as
// "clear the value", so the two stay apart.

struct DocTagRequest {
    static constexpr std::string_view schema_title = "DocTagRequest";
    std::string doc_id;
    std::string tag_id;

    void fields(auto&& f) {
        f("doc_id", "Document UUID", doc_id);
        f("tag_id", "Tag UUID", tag_id);
    }
};

// Where a tag, contact or category list starts and how much of it is shown.
struct EntryWindow {
    Nullable<int64_t> offset;
    Nullable<int64_t> limit;

    void fields(auto&& f) {
        f("offset", "Number of entries to skip (default 0)", offset);
        f("limit", "Maximum number of entries (default: all)", limit);
    }
};

struct ListTagsRequest : EntryWindow {
    static constexpr std::string_view schema_title = "ListTagsRequest";
};

struct CreateTagRequest {
    static constexpr std::string_view schema_title = "CreateTagRequest";
    std::string name;
    Nullable<std::string> color;

    void fields(auto&& f) {
        f("name", "Tag name (must be unique)", name);
        f("color", "Optional hex color (e.g. \"#ff0000\")", color);
    }
};

struct DeleteTagRequest {
    static constexpr std::string_view schema_title = "DeleteTagRequest";
    std::string tag_id;

    void fields(auto&& f) {
        f("tag_id", "Tag UUID", tag_id);
    }
};

struct UpdateTagRequest {
    static constexpr std::string_view schema_title = "UpdateTagRequest";
    std::string tag_id;
    std::string name;
    Nullable<std::string> color;

    void fields(auto&& f) {
        f("tag_id", "Tag UUID", tag_id);
        f("name", "New tag name", name);
        f("color", "New hex color", color);
    }
};

struct DocContactRequest {
    static constexpr std::string_view schema_title = "DocContactRequest";
    std::string doc_id;
    std::string contact_id;

    void fields(auto&& f) {
        f("doc_id", "Document UUID", doc_id);
        f("contact_id", "Contact UUID", contact_id);
    }
};

struct ListVaultsRequest {
    static constexpr std::string_view schema_title = "ListVaultsRequest";
    void fields(auto&&) {}
};

struct GetDocumentRequest {
    static constexpr std::string_view schema_title = "GetDocumentRequest";
    std::string doc_id;
    Nullable<int64_t> first_page;
    Nullable<int64_t> last_page;

    void fields(auto&& f) {
        f("doc_id", "Document UUID", doc_id);
        f("first_page", "Show recognised text from this page number on", first_page);
        f("last_page", "Show recognised text up to and including this page number", last_page);
    }
};

struct ListContactsRequest : EntryWindow {
    static constexpr std::string_view schema_title = "ListContactsRequest";
};

struct CreateContactRequest {
    static constexpr std::string_view schema_title = "CreateContactRequest";
    std::string name;
    Nullable<std::string> email;
    Nullable<std::string> phone;
    Nullable<std::string> company;
    Nullable<std::string> notes;

    void fields(auto&& f) {
        f("name", "Contact name", name);
        f("email", "Email address", email);
        f("phone", "Phone number", phone);
        f("company", "Company name", company);
        f("notes", "Notes", notes);
    }
};

struct DeleteContactRequest {
    static constexpr std::string_view schema_title = "DeleteContactRequest";
    std::string contact_id;

    void fields(auto&& f) {
        f("contact_id", "Contact UUID", contact_id);
    }
};

struct ListDocumentsRequest {
    static constexpr std::string_view schema_title = "ListDocumentsRequest";
    // The limit without one, and the most a listing shows, as the limit's description says.
    static constexpr int64_t default_limit = 100;
    Nullable<std::string> search;
    Nullable<std::string> content_type;
    Nullable<std::string> sort_by;
    Nullable<std::string> sort_dir;
    Nullable<bool> include_deleted;
    Nullable<bool> favorites_only;
    Nullable<std::string> category_id;
    Nullable<std::string> tag_id;
    Nullable<std::string> contact_id;
    Nullable<bool> deleted_only;
    Nullable<bool> unreviewed_only;
    Nullable<bool> reviewed_only;
    Nullable<bool> hide_processing;
    Nullable<std::string> vault_id;
    Nullable<int64_t> offset;
    Nullable<int64_t> limit;

    void fields(auto&& f) {
        f("search", "Search across filename, title, summary, and contact name", search);
        f("content_type", "Filter by content type prefix (e.g. \"image/\", \"application/pdf\")", content_type);
        f("sort_by", "Sort field: filename, size, content_type, created_at, modified_at, imported_at", sort_by);
        f("sort_dir", "Sort direction: asc or desc (default: desc)", sort_dir);
        f("include_deleted", "Include soft-deleted documents", include_deleted);
        f("favorites_only", "Only show favorites", favorites_only);
        f("category_id", "Filter by category UUID", category_id);
        f("tag_id", "Filter by tag UUID", tag_id);
        f("contact_id", "Filter by contact UUID", contact_id);
        f("deleted_only", "Only show deleted documents (trash)", deleted_only);
        f("unreviewed_only", "Only show unreviewed documents (inbox)", unreviewed_only);
        f("reviewed_only", "Only show reviewed documents (all documents view, excludes inbox items)", reviewed_only);
        f("hide_processing",
          "Hide documents still being processed (OCR/indexing not yet complete). Recommended for \"all documents\" "
          "views.",
          hide_processing);
        f("vault_id", "Vault UUID. If omitted, uses the default vault.", vault_id);
        f("offset", "Number of documents to skip (default 0)", offset);
        f("limit", "Maximum number of documents (default and maximum 100)", limit);
    }
};

struct UpdateContactRequest {
    static constexpr std::string_view schema_title = "UpdateContactRequest";
    std::string contact_id;
    std::string name;
    Nullable<std::string> email;
    Nullable<std::string> phone;
    Nullable<std::string> company;
    Nullable<std::string> notes;

    void fields(auto&& f) {
        f("contact_id", "Contact UUID", contact_id);
        f("name", "New name", name);
        f("email", "New email", email);
        f("phone", "New phone", phone);
        f("company", "New company", company);
        f("notes", "New notes", notes);
    }
};

struct CreateCategoryRequest {
    static constexpr std::string_view schema_title = "CreateCategoryRequest";
    std::string name;
    Nullable<std::string> icon;
    Nullable<std::string> color;

    void fields(auto&& f) {
        f("name", "Category name (must be unique)", name);
        f("icon", "Optional icon identifier", icon);
        f("color", "Optional hex color", color);
    }
};

struct DeleteCategoryRequest {
    static constexpr std::string_view schema_title = "DeleteCategoryRequest";
    std::string category_id;

    void fields(auto&& f) {
        f("category_id", "Category UUID", category_id);
    }
};

struct ListCategoriesRequest : EntryWindow {
    static constexpr std::string_view schema_title = "ListCategoriesRequest";
};

struct UpdateCategoryRequest {
    static constexpr std::string_view schema_title = "UpdateCategoryRequest";
    std::string category_id;
    std::string name;
    Nullable<std::string> icon;
    Nullable<std::string> color;

    void fields(auto&& f) {
        f("category_id", "Category UUID", category_id);
        f("name", "New name", name);
        f("icon", "New icon", icon);
        f("color", "New color", color);
    }
};

struct UpdateDocumentRequest {
    static constexpr std::string_view schema_title = "UpdateDocumentRequest";
    std::string doc_id;
    Nullable<std::string> title;
    Nullable<std::string> summary;
    Nullable<std::string> category_id;
    Nullable<bool> is_favorite;

    void fields(auto&& f) {
        f("doc_id", "Document UUID", doc_id);
        f("title", "New document title", title);
        f("summary", "New document summary", summary);
        f("category_id", "Category UUID to assign (use null to unset)", category_id);
        f("is_favorite", "Set favorite status", is_favorite);
    }
};

struct GetDocumentTagsRequest {
    static constexpr std::string_view schema_title = "GetDocumentTagsRequest";
    std::string doc_id;

    void fields(auto&& f) {
        f("doc_id", "Document UUID", doc_id);
    }
};

struct SearchDocumentsRequest {
    static constexpr std::string_view schema_title = "SearchDocumentsRequest";
    // The limit without one, as the limit's description says.
    static constexpr int64_t default_limit = 20;
    std::string query;
    Nullable<int64_t> limit;
    Nullable<std::string> vault_id;
    Nullable<int64_t> offset;

    void fields(auto&& f) {
        f("query",
          "Search query \u2014 searches document metadata (filename, title, summary, contact name), OCR text "
          "(full-text), and semantic embeddings",
          query);
        f("limit", "Maximum number of results (default: 20)", limit);
        f("vault_id", "Vault UUID to search in. If omitted, searches the default vault.", vault_id);
        f("offset", "Number of results to skip (default 0)", offset);
    }
};

struct MoveDocumentToVaultRequest {
    static constexpr std::string_view schema_title = "MoveDocumentToVaultRequest";
    std::string doc_id;
    std::string target_vault_id;

    void fields(auto&& f) {
        f("doc_id", "Document UUID", doc_id);
        f("target_vault_id", "Target vault UUID", target_vault_id);
    }
};

}  // namespace cartulo::mcp
