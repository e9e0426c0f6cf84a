#include "cartulo/store.h"

#include "kept.h"

namespace cartulo {

Store::Store(Connection db) : db_(std::move(db)), kept_(std::make_unique<Kept>()) {}
Store::Store(Store&&) noexcept = default;
Store& Store::operator=(Store&&) noexcept = default;
Store::~Store() = default;

Result<bool> Kept::check(Connection& db) {
    return stamp_.still_valid(db, [this] {
        counts.forget();
        contacts.forget();
        search.forget();
    });
}

}  // namespace cartulo
