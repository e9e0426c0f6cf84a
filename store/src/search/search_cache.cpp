#include "search_cache.h"

namespace cartulo {

void SearchCache::forget() {
    pages_read_ = false;
    pages_.reset();
    documents_ = {};
    page_words_current_ = false;
    fields_ = {};
}

Result<const PageLengths*> SearchCache::page_lengths(Connection& db, bool keep) {
    std::optional<PageLengths>& lengths = keep ? pages_ : pages_once_;
    if (!keep || !pages_read_) {
        auto read = read_page_lengths(db);
        if (!read) return std::unexpected(read.error());
        lengths = std::move(*read);
        pages_read_ = keep;
    }
    return lengths ? &*lengths : nullptr;
}

DocumentSignatures& SearchCache::document_signatures(bool keep) {
    if (keep) return documents_;
    documents_once_ = {};
    return documents_once_;
}

Result<const search::PageWords*> SearchCache::page_words(Connection& db) {
    if (!page_words_current_) {
        if (auto read = page_words_.refresh(db); !read) return std::unexpected(read.error());
        page_words_current_ = true;
    }
    return &page_words_;
}

Result<const search::FieldIndex*> SearchCache::field_index(Connection& db, bool keep) {
    search::FieldIndex& fields = keep ? fields_ : fields_once_;
    if (!keep || !fields.built())
        if (auto built = fields.build(db); !built) return std::unexpected(built.error());
    return &fields;
}

}  // namespace cartulo
