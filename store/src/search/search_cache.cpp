#include "search_cache.h"

namespace cartulo {

void SearchCache::forget() {
    pages_read_ = false;
    pages_.reset();
    documents_ = {};
    words_current_ = false;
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

Result<std::pair<const search::PageWords*, const search::FieldWords*>> SearchCache::vault_words(Connection& db) {
    if (!words_current_) {
        if (auto read = page_words_.refresh(db); !read) return std::unexpected(read.error());
        if (auto read = field_words_.refresh(db); !read) return std::unexpected(read.error());
        words_current_ = true;
    }
    return std::pair{&page_words_, &field_words_};
}

}  // namespace cartulo
