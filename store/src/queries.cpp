#include "cartulo/queries.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "cartulo/text.h"
#include "kept.h"

namespace cartulo {

namespace {

// The statement's parts in the order they are collected; a parameter's number is its
// position in `params`.
struct ListQuery {
    std::vector<std::string> conditions;
    std::vector<std::string> joins;
    std::vector<std::string> params;

    std::string next_param(std::string value) {
        params.push_back(std::move(value));
        return "?" + std::to_string(params.size());
    }
};

// The caller's sort text only selects among these names; it never reaches the SQL itself.
std::string_view sort_column(const std::optional<std::string>& sort_by) {
    static constexpr std::array<std::string_view, 5> allowed{"filename", "size", "content_type", "created_at",
                                                             "modified_at"};
    if (sort_by)
        for (auto name : allowed)
            if (*sort_by == name) return name;
    return "imported_at";
}

std::string_view sort_direction(const std::optional<std::string>& sort_dir) {
    return sort_dir && (*sort_dir == "asc" || *sort_dir == "ASC") ? "ASC" : "DESC";
}

// Every row of `sql` with the document identifier bound to ?1, read with `read`.
template <class Read>
auto rows_of_document(Connection& db, std::string_view sql, std::string_view doc_id, Read read)
    -> decltype(std::declval<Statement&>().collect(read)) {
    auto stmt = db.prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, doc_id);
    return stmt->collect(read);
}

// The table the listing's statement reads first.
enum class Driver { documents, tag_links, contact_links };

// A filter on a link table: the documents linked to the identifier in `member`.
struct LinkFilter {
    std::optional<std::string> DocumentFilter::*member;
    std::string_view table, alias, column;
    Driver drives;
};
constexpr std::array<LinkFilter, 2> link_filters{{
    {&DocumentFilter::tag_id, "document_tags", "dt", "tag_id", Driver::tag_links},
    {&DocumentFilter::contact_id, "document_contacts", "dc", "contact_id", Driver::contact_links},
}};

// Whether `id` has at least `bound` links; counts at most `bound` index entries.
Result<bool> has_many_links(Connection& db, const LinkFilter& link, const std::string& id, int64_t bound) {
    auto stmt = db.prepare("SELECT COUNT(*) FROM (SELECT 1 FROM " + std::string(link.table) + " WHERE " +
                           std::string(link.column) + " = ?1 LIMIT ?2)");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, id).bind(2, bound);
    auto count = stmt->first([](const Row& row) { return row.int64(0); });
    if (!count) return std::unexpected(count.error());
    return *count >= bound;
}

// A tag's or contact's links drive the listing when they are few: only their documents are
// sorted. When they are many, walking the vault in sort order and testing each document's
// link fills the page sooner than sorting them all. For n documents, w rows wanted and k links
// the walk reads about w * n / k documents and the sort k, so they meet at k = sqrt(w * n);
// the largest row identifier stands in for n. Without a limit every link is read either way.
Result<Driver> choose_driver(Connection& db, const DocumentFilter& f) {
    const bool bounded = f.limit && *f.limit >= 0;
    std::optional<int64_t> bound;
    for (const LinkFilter& link : link_filters) {
        const auto& id = f.*link.member;
        if (!id) continue;
        if (!bounded) return link.drives;
        if (!bound) {
            auto stmt = db.prepare("SELECT COALESCE(MAX(rowid), 0) FROM documents");
            if (!stmt) return std::unexpected(stmt.error());
            auto documents = stmt->first([](const Row& row) { return row.int64(0); });
            if (!documents) return std::unexpected(documents.error());
            const double wanted = static_cast<double>(*f.limit) + static_cast<double>(f.offset) + 1;
            bound = static_cast<int64_t>(std::min(std::sqrt(wanted * static_cast<double>(*documents)), 1e18)) + 1;
        }
        auto many = has_many_links(db, link, *id, *bound);
        if (!many) return std::unexpected(many.error());
        if (!*many) return link.drives;
    }
    return Driver::documents;
}

std::string build_list_sql(const DocumentFilter& f, Driver driver, ListQuery& q) {
    q.conditions.push_back("d.vault_id = " + q.next_param(f.vault_id));
    if (f.deleted_only) q.conditions.push_back("d.deleted_at IS NOT NULL");
    else if (!f.include_deleted) q.conditions.push_back("d.deleted_at IS NULL");
    if (f.favorites_only) q.conditions.push_back("d.is_favorite = 1");
    auto reviewed = std::to_string(status_reviewed);
    if (f.unreviewed_only) q.conditions.push_back("(d.status & " + reviewed + ") = 0");
    if (f.reviewed_only) q.conditions.push_back("(d.status & " + reviewed + ") != 0");
    if (f.hide_processing)
        q.conditions.push_back("((d.content_type NOT LIKE 'image/%' AND d.content_type != 'application/pdf') OR (d.status & " +
                               std::to_string(status_processed) + ") != 0)");
    if (f.search && !f.search->empty()) {
        // Escaped so that % and _ in the user's text match themselves, not any text.
        auto n = q.next_param("%" + escape_like(*f.search) + "%");
        q.conditions.push_back("(d.filename LIKE " + n + " ESCAPE '\\' OR d.title LIKE " + n +
                               " ESCAPE '\\' OR d.summary LIKE " + n + " ESCAPE '\\' OR cn.name LIKE " + n +
                               " ESCAPE '\\')");
    }
    if (f.content_type && !f.content_type->empty())
        q.conditions.push_back("d.content_type LIKE " + q.next_param(*f.content_type + "%"));
    if (f.category_id) q.conditions.push_back("d.category_id = " + q.next_param(*f.category_id));
    // The first link of `driver` drives the statement; the vault, read through its sort index,
    // drives it otherwise. CROSS JOIN keeps the planner to that order.
    std::string from = "documents d";
    for (const LinkFilter& link : link_filters) {
        const auto& id = f.*link.member;
        if (!id) continue;
        const std::string alias(link.alias);
        const std::string on =
            alias + ".doc_id = d.doc_id AND " + alias + "." + std::string(link.column) + " = " + q.next_param(*id);
        if (driver == link.drives) from = std::string(link.table) + " " + alias + " CROSS JOIN documents d ON " + on;
        else q.joins.push_back("CROSS JOIN " + std::string(link.table) + " " + alias + " ON " + on);
    }

    // Equal sort values fall back to the row identifier, in the same direction: that is the order
    // the sort index walks them in, and one total order keeps pages from skipping or repeating a
    // document whichever plan serves them.
    const std::string direction(sort_direction(f.sort_dir));
    const std::string order =
        " ORDER BY d." + std::string(sort_column(f.sort_by)) + " " + direction + ", d.rowid " + direction;
    std::string selected = " FROM " + from + " " + join(q.joins, " ") + " " + std::string(document_joins) + " WHERE " +
                           join(q.conditions, " AND ") + order;
    if (f.limit || f.offset > 0) selected += " LIMIT " + std::to_string(f.limit.value_or(-1));
    if (f.offset <= 0) return "SELECT " + std::string(document_projection) + selected;
    // The rows an offset skips cost only their own test: the page's rows are found first by
    // row identifier, without the contact and category joins, which the planner leaves out
    // when no condition reads them; only the page is then read whole.
    selected += " OFFSET " + std::to_string(f.offset);
    return "SELECT " + std::string(document_projection) + " FROM documents d " + std::string(document_joins) +
           " WHERE d.rowid IN (SELECT d.rowid" + selected + ")" + order;
}

}  // namespace

Result<Page<Document>> list_documents(Connection& db, const DocumentFilter& filter) {
    // One document more than the limit, to learn whether more follow.
    DocumentFilter probing = filter;
    if (filter.limit && *filter.limit >= 0) probing.limit = saturating_add(*filter.limit, 1);
    auto driver = choose_driver(db, probing);
    if (!driver) return std::unexpected(driver.error());
    ListQuery q;
    auto stmt = db.prepare(build_list_sql(probing, *driver, q));
    if (!stmt) return std::unexpected(stmt.error());
    for (size_t i = 0; i < q.params.size(); ++i) stmt->bind(static_cast<int>(i + 1), q.params[i]);
    auto read = stmt->collect(document_from_row);
    if (!read) return std::unexpected(read.error());
    auto docs = page_of(std::move(*read), filter.limit.value_or(-1));
    if (docs.empty()) return docs;

    std::vector<std::string> ids;
    ids.reserve(docs.size());
    for (const auto& d : docs) ids.push_back(d.doc_id);
    auto tags = batch_load_tags(db, ids);
    if (!tags) return std::unexpected(tags.error());
    for (auto& d : docs)
        if (auto it = tags->find(d.doc_id); it != tags->end()) d.tags = std::move(it->second);
    return docs;
}

Result<TagMap> batch_load_tags(Connection& db, std::span<const std::string> doc_ids) {
    TagMap out;
    for (size_t first = 0; first < doc_ids.size(); first += in_list_most) {
        const size_t count = std::min(in_list_most, doc_ids.size() - first);
        auto stmt = db.prepare(
            "SELECT dt.doc_id, " + tag_projection + ", 0 as document_count\n"
            "FROM document_tags dt\n"
            "JOIN tags t ON dt.tag_id = t.tag_id\n"
            "WHERE dt.doc_id IN (" + in_list(1, count) + ")");
        if (!stmt) return std::unexpected(stmt.error());
        for (size_t i = 0; i < count; ++i) stmt->bind(static_cast<int>(i + 1), doc_ids[first + i]);
        auto read = stmt->each([&](const Row& row) -> Status {
            auto doc_id = row.text(0);
            if (!doc_id) return std::unexpected(doc_id.error());
            auto tag = tag_from_row(row, 1);
            if (!tag) return std::unexpected(tag.error());
            out[*doc_id].push_back(std::move(*tag));
            return {};
        });
        if (!read) return std::unexpected(std::move(read.error()));
    }
    return out;
}

Result<Document> get_document_by_id(Connection& db, std::string_view doc_id) {
    auto stmt = db.prepare("SELECT " + std::string(document_projection) + " FROM documents d " +
                           std::string(document_joins) + " WHERE d.doc_id = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, doc_id);
    return stmt->first(document_from_row);
}

Result<std::vector<Tag>> query_document_tags(Store& store, std::string_view doc_id) {
    Connection& db = store.db();
    return in_one_snapshot(db, [&]() -> Result<std::vector<Tag>> {
        auto tags = rows_of_document(db,
                                     "SELECT " + tag_projection + ", 0\n"
                                     "FROM tags t\n"
                                     "JOIN document_tags dt ON t.tag_id = dt.tag_id\n"
                                     "WHERE dt.doc_id = ?1\n"
                                     "ORDER BY t.name",
                                     doc_id, [](const Row& row) { return tag_from_row(row); });
        if (!tags || tags->empty()) return tags;
        std::vector<std::string> ids;
        for (const Tag& t : *tags) ids.push_back(t.tag_id);
        auto keep = store.kept().check(db);
        if (!keep) return std::unexpected(keep.error());
        auto links = store.kept().counts.tag_links(db, *keep, ids);
        if (!links) return std::unexpected(links.error());
        for (size_t i = 0; i < tags->size(); ++i) (*tags)[i].doc_count = (*links)[i];
        return tags;
    });
}

Result<std::vector<Contact>> query_document_contacts(Connection& db, std::string_view doc_id) {
    return rows_of_document(
        db,
        "SELECT " + contact_projection + "\n"
        "FROM contacts c\n"
        "JOIN document_contacts dc ON c.contact_id = dc.contact_id\n"
        "WHERE dc.doc_id = ?1\n"
        "ORDER BY c.name",
        doc_id, [](const Row& row) { return contact_from_row(row); });
}

Result<bool> update_document(Connection& db, std::string_view doc_id, const DocumentChanges& changes) {
    if (changes.empty()) return std::unexpected(Error::invalid_argument("no fields to update"));
    // Assignments in the fixed column order; parameter n is the n-th value, the document last.
    std::vector<std::string> assignments;
    auto assign = [&](std::string_view column) {
        assignments.push_back(std::string(column) + " = ?" + std::to_string(assignments.size() + 1));
    };
    if (changes.title) assign("title");
    if (changes.summary) assign("summary");
    if (!changes.category_id.is_absent()) assign("category_id");
    if (changes.is_favorite) assign("is_favorite");
    const int doc_param = static_cast<int>(assignments.size()) + 1;
    auto stmt = db.prepare("UPDATE documents SET " + join(assignments, ", ") + " WHERE doc_id = ?" +
                           std::to_string(doc_param));
    if (!stmt) return std::unexpected(stmt.error());
    int index = 0;
    if (changes.title) stmt->bind(++index, *changes.title);
    if (changes.summary) stmt->bind(++index, *changes.summary);
    if (!changes.category_id.is_absent()) stmt->bind(++index, changes.category_id.to_optional());
    if (changes.is_favorite) stmt->bind(++index, int64_t{*changes.is_favorite ? 1 : 0});
    stmt->bind(doc_param, doc_id);
    auto changed = stmt->execute();
    if (!changed) return std::unexpected(changed.error());
    return *changed > 0;
}

}  // namespace cartulo
