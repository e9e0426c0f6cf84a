#include "cartulo/models.h"

namespace cartulo {

Result<Document> document_from_row(const Row& row) { return read_columns<Document>(row); }

Result<Tag> tag_from_row(const Row& row, int first) {
    return read_record(row, first, &Tag::tag_id, &Tag::name, &Tag::color, &Tag::created_at, &Tag::doc_count);
}

Result<Contact> contact_from_row(const Row& row, int first) {
    using C = Contact;
    return read_record(row, first, &C::contact_id, &C::name, &C::email, &C::phone, &C::company, &C::notes,
                       &C::created_at, &C::brand_asset_id, &C::logo_path, &C::logo_status, &C::logo_domain);
}

Result<Category> category_from_row(const Row& row, int first) {
    using C = Category;
    return read_record(row, first, &C::category_id, &C::name, &C::icon, &C::color, &C::sort_order,
                       &C::doc_count);
}

Result<SearchResult> search_result_from_row(const Row& row) { return read_columns<SearchResult>(row); }

}  // namespace cartulo
