#include "search_cache.h"

namespace cartulo {

void SearchCache::forget() {
    pages_read_ = false;
    pages_.reset();
    documents_ = {};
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

}  // namespace cartulo
