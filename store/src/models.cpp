#include "cartulo/models.h"

namespace cartulo {

Result<Document> document_from_row(const Row& row) {
    using D = Document;
    return read_record(row, 0, &D::doc_id, &D::vault_id, &D::filename, &D::ext, &D::relative_path, &D::size,
                       &D::content_type, &D::created_at, &D::modified_at, &D::imported_at, &D::status,
                       &D::deleted_at, &D::is_favorite, &D::category_id, &D::summary, &D::title, &D::recipient,
                       &D::document_date, &D::contact_name, &D::category_name, &D::sync_status, &D::remote_id,
                       &D::synced_at, &D::encrypted_dk, &D::chunk_count, &D::ai_suggestions);
}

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

Result<SearchResult> search_result_from_row(const Row& row) {
    using S = SearchResult;
    return read_record(row, 0, &S::doc_id, &S::filename, &S::ext, &S::content_type, &S::size, &S::imported_at,
                       &S::is_favorite, &S::status, &S::title, &S::summary, &S::contact_id, &S::contact_name,
                       &S::contact_brand_asset_id);
}

}  // namespace cartulo
