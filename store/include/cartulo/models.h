// The records the store returns and the tools format. A record read from rows lists its
// columns once, in select order: columns(f) calls f(sql, member) once per column, and the
// projection and the reader both follow from that list.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cartulo/sqlite.h"

namespace cartulo {

struct Tag {
    std::string tag_id;
    std::string name;
    std::optional<std::string> color;
    std::optional<std::string> created_at;
    int64_t doc_count = 0;  // documents the returning operation counted; 0 where it does not count

    bool operator==(const Tag&) const = default;

    // Selected from "tags t"; each operation counts doc_count its own way, in the next column.
    void columns(auto&& f) {
        f("t.tag_id", tag_id);
        f("t.name", name);
        f("t.color", color);
        f("t.created_at", created_at);
    }
};

struct Contact {
    std::string contact_id;
    std::string name;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    std::optional<std::string> company;
    std::optional<std::string> notes;
    std::string created_at;
    std::optional<std::string> brand_asset_id;
    std::optional<std::string> logo_path;
    std::optional<std::string> logo_status;
    std::optional<std::string> logo_domain;

    bool operator==(const Contact&) const = default;

    // Selected from "contacts c".
    void columns(auto&& f) {
        f("c.contact_id", contact_id);
        f("c.name", name);
        f("c.email", email);
        f("c.phone", phone);
        f("c.company", company);
        f("c.notes", notes);
        f("c.created_at", created_at);
        f("c.brand_asset_id", brand_asset_id);
        f("c.logo_path", logo_path);
        f("c.logo_status", logo_status);
        f("c.logo_domain", logo_domain);
    }
};

struct Category {
    std::string category_id;
    std::string name;
    std::optional<std::string> icon;
    std::optional<std::string> color;
    int64_t sort_order = 0;
    int64_t doc_count = 0;

    bool operator==(const Category&) const = default;

    // Selected from "categories c"; each operation counts doc_count its own way, in the next
    // column.
    void columns(auto&& f) {
        f("c.category_id", category_id);
        f("c.name", name);
        f("c.icon", icon);
        f("c.color", color);
        f("c.sort_order", sort_order);
    }
};

// Bits of documents.status, written by the desktop application. PDFs and images are still
// being processed until status_processed is set; other types never are.
inline constexpr int64_t status_processed = 4;
inline constexpr int64_t status_reviewed = 16;

struct Document {
    std::string doc_id;
    std::string vault_id;
    std::string filename;
    std::string ext;
    std::string relative_path;
    int64_t size = 0;
    std::string content_type;
    std::string created_at;
    std::string modified_at;
    std::string imported_at;
    int64_t status = 0;
    std::optional<std::string> deleted_at;
    bool is_favorite = false;
    std::optional<std::string> category_id;
    std::optional<std::string> summary;
    std::optional<std::string> title;
    std::optional<std::string> recipient;
    std::optional<std::string> document_date;
    std::optional<std::string> contact_name;   // the primary contact: smallest linked contact_id
    std::optional<std::string> category_name;
    std::optional<std::string> sync_status;
    std::optional<std::string> remote_id;
    std::optional<std::string> synced_at;
    std::optional<std::string> encrypted_dk;
    std::optional<int64_t> chunk_count;
    std::optional<std::string> ai_suggestions;
    std::vector<Tag> tags;  // empty as read; filled by the operation that returns the document

    bool is_reviewed() const { return (status & status_reviewed) != 0; }

    // Selected from "documents d" with document_joins.
    void columns(auto&& f) {
        f("d.doc_id", doc_id);
        f("d.vault_id", vault_id);
        f("d.filename", filename);
        f("d.ext", ext);
        f("d.relative_path", relative_path);
        f("d.size", size);
        f("d.content_type", content_type);
        f("d.created_at", created_at);
        f("d.modified_at", modified_at);
        f("d.imported_at", imported_at);
        f("d.status", status);
        f("d.deleted_at", deleted_at);
        f("d.is_favorite", is_favorite);
        f("d.category_id", category_id);
        f("d.summary", summary);
        f("d.title", title);
        f("d.recipient", recipient);
        f("d.document_date", document_date);
        f("cn.name", contact_name);
        f("cat.name", category_name);
        f("d.sync_status", sync_status);
        f("d.remote_id", remote_id);
        f("d.synced_at", synced_at);
        f("d.encrypted_dk", encrypted_dk);
        f("d.chunk_count", chunk_count);
        f("d.ai_suggestions", ai_suggestions);
    }

    bool operator==(const Document&) const = default;
};

// a + b, held at INT64_MAX instead of overflowing.
inline int64_t saturating_add(int64_t a, int64_t b) {
    int64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? INT64_MAX : sum;
}

// A stretch of a listing in its order: `offset` entries skipped, then at most `limit`
// (negative: all the rest).
struct Window {
    int64_t offset = 0;
    int64_t limit = -1;

    // The entries to read from the offset on: one more than the window shows, to learn
    // whether more follow.
    int64_t probe() const { return limit < 0 ? limit : saturating_add(limit, 1); }
};

// The entries of a window, used as the list they are, and whether entries follow beyond it.
template <class T>
struct Page : std::vector<T> {
    bool more = false;
};

// The entries of a window that a store handle keeps, valid until the handle's next call, and
// whether entries follow beyond them.
template <class T>
struct PageView : std::span<const T> {
    bool more = false;
};

// The page of a window whose entries were read with Window::probe: the extra entry, when there
// is one, says that more follow and is dropped.
template <class T>
Page<T> page_of(std::vector<T> read, int64_t limit) {
    Page<T> page{std::move(read), false};
    if (limit >= 0 && static_cast<int64_t>(page.size()) > limit) {
        page.more = true;
        page.resize(static_cast<size_t>(limit));
    }
    return page;
}

struct SearchResult {
    std::string doc_id;
    std::string filename;
    std::string ext;
    std::string content_type;
    int64_t size = 0;
    std::string imported_at;
    bool is_favorite = false;
    int64_t status = 0;
    std::optional<std::string> title;
    std::optional<std::string> summary;
    std::optional<std::string> contact_id;
    std::optional<std::string> contact_name;
    std::optional<std::string> contact_brand_asset_id;
    std::string snippet;
    double score = 0;
    int32_t page_number = 0;

    bool operator==(const SearchResult&) const = default;

    // Selected from "documents d" with primary_contact_join; snippet, score and page number
    // are the search's own.
    void columns(auto&& f) {
        f("d.doc_id", doc_id);
        f("d.filename", filename);
        f("d.ext", ext);
        f("d.content_type", content_type);
        f("d.size", size);
        f("d.imported_at", imported_at);
        f("d.is_favorite", is_favorite);
        f("d.status", status);
        f("d.title", title);
        f("d.summary", summary);
        f("cn.contact_id", contact_id);
        f("cn.name", contact_name);
        f("cn.brand_asset_id", contact_brand_asset_id);
    }
};

// The record's columns as a select list, in the order of its column list.
template <class Record>
std::string projection() {
    std::string out;
    Record record{};
    record.columns([&out](std::string_view sql, auto&) {
        if (!out.empty()) out += ", ";
        out += sql;
    });
    return out;
}

// How many columns the record's projection selects.
template <class Record>
int column_count() {
    int count = 0;
    Record record{};
    record.columns([&count](std::string_view, auto&) { ++count; });
    return count;
}

// Reads the record's columns from consecutive columns of the row, starting at `first`; the
// first bad column fails the row.
template <class Record>
Result<Record> read_columns(const Row& row, int first = 0) {
    Record record{};
    Status status;
    int col = first;
    record.columns([&](std::string_view, auto& member) {
        if (status) status = row.read(col, member);
        ++col;
    });
    if (!status) return std::unexpected(std::move(status.error()));
    return record;
}

// The columns every document query selects, in the order document_from_row reads them.
inline const std::string document_projection = projection<Document>();

// Follows "FROM documents d" (after any filter joins) as "cn": a document's primary contact,
// the linked contact with the smallest identifier, everywhere a document shows one. It is looked
// up per row through the link table's primary key, so a listing that stops at its LIMIT reads
// only the links of the documents it returns.
inline constexpr std::string_view primary_contact_join =
    "LEFT JOIN contacts cn ON cn.contact_id = "
    "(SELECT MIN(contact_id) FROM document_contacts WHERE doc_id = d.doc_id)";

// Follows "FROM documents d" (after any filter joins): the primary contact and the category.
inline const std::string document_joins =
    std::string(primary_contact_join) + " LEFT JOIN categories cat ON d.category_id = cat.category_id";

// Reads a row whose first columns are document_projection; tags stay empty.
Result<Document> document_from_row(const Row& row);

// The select lists of the taxonomy's records, from their column lists.
inline const std::string tag_projection = projection<Tag>();
inline const std::string contact_projection = projection<Contact>();
inline const std::string category_projection = projection<Category>();

// Read a row whose columns from `first` on are the record's projection; for tags and
// categories the document count follows it. The first bad column fails the row.
Result<Tag> tag_from_row(const Row& row, int first = 0);
Result<Contact> contact_from_row(const Row& row, int first = 0);
Result<Category> category_from_row(const Row& row, int first = 0);

// Reads a row whose first columns are projection<SearchResult>(); snippet, score and page
// number stay to be filled.
Result<SearchResult> search_result_from_row(const Row& row);

}  // namespace cartulo
