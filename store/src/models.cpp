#include "cartulo/models.h"

namespace cartulo {

bool Document::is_processing() const {
    bool recognised = content_type == "application/pdf" || content_type.starts_with("image/");
    return recognised && (status & status_processed) == 0;
}

namespace {

// Reads column `col` into `field` with the reader the field's type calls for; the first
// failure is kept in `error` and later reads are skipped.
struct FieldReader {
    const Row& row;
    int col = 0;
    std::optional<Error> error;

    template <class T, class Read>
    void read(T& field, Read reader) {
        if (error) return;
        auto v = (row.*reader)(col++);
        if (v) field = std::move(*v);
        else error = std::move(v.error());
    }
    void operator()(std::string& f) { read(f, &Row::text); }
    void operator()(std::optional<std::string>& f) { read(f, &Row::optional_text); }
    void operator()(int64_t& f) { read(f, &Row::int64); }
    void operator()(std::optional<int64_t>& f) { read(f, &Row::optional_int64); }
    void operator()(bool& f) { read(f, &Row::boolean); }
};

// Builds a record whose fields `fill` reads from consecutive columns starting at `first`; the
// first failed column fails it.
template <class T, class Fill>
Result<T> read_record(const Row& row, int first, Fill fill) {
    T out;
    FieldReader r{row, first, std::nullopt};
    fill(r, out);
    if (r.error) return std::unexpected(std::move(*r.error));
    return out;
}

}  // namespace

Result<Document> document_from_row(const Row& row) {
    return read_record<Document>(row, 0, [](FieldReader& r, Document& d) {
        r(d.doc_id), r(d.vault_id), r(d.filename), r(d.ext), r(d.relative_path), r(d.size), r(d.content_type);
        r(d.created_at), r(d.modified_at), r(d.imported_at), r(d.status), r(d.deleted_at), r(d.is_favorite);
        r(d.category_id), r(d.summary), r(d.title), r(d.recipient), r(d.document_date), r(d.contact_name);
        r(d.category_name), r(d.sync_status), r(d.remote_id), r(d.synced_at), r(d.encrypted_dk), r(d.chunk_count);
        r(d.ai_suggestions);
    });
}

Result<Tag> tag_from_row(const Row& row, int first) {
    return read_record<Tag>(row, first, [](FieldReader& r, Tag& t) {
        r(t.tag_id), r(t.name), r(t.color), r(t.created_at), r(t.doc_count);
    });
}

Result<Contact> contact_from_row(const Row& row, int first) {
    return read_record<Contact>(row, first, [](FieldReader& r, Contact& c) {
        r(c.contact_id), r(c.name), r(c.email), r(c.phone), r(c.company), r(c.notes), r(c.created_at);
        r(c.brand_asset_id), r(c.logo_path), r(c.logo_status), r(c.logo_domain);
    });
}

Result<Category> category_from_row(const Row& row, int first) {
    return read_record<Category>(row, first, [](FieldReader& r, Category& c) {
        r(c.category_id), r(c.name), r(c.icon), r(c.color), r(c.sort_order), r(c.doc_count);
    });
}

Result<SearchResult> search_result_from_row(const Row& row) {
    SearchResult s;
    FieldReader r{row, 0, std::nullopt};
    r(s.doc_id), r(s.filename), r(s.ext), r(s.content_type), r(s.size), r(s.imported_at), r(s.is_favorite);
    r(s.status), r(s.title), r(s.summary), r(s.contact_id), r(s.contact_name), r(s.contact_brand_asset_id);
    if (r.error) return std::unexpected(std::move(*r.error));
    return s;
}

}  // namespace cartulo
