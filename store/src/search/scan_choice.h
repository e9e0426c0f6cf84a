// When the legs that read documents by their fields test the documents their signatures cannot
// rule out one by one, and when they read the whole table in order instead.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "search_cache.h"

namespace cartulo::search {

// Testing a row by its identifier costs several times what a scan costs per row: once the
// documents to test are more than this share of those walked, a scan is cheaper.
inline constexpr size_t candidates_per_scan = 8;

// The rows of the documents whose signature covers every one of `parts`, in ascending order;
// none when they would be more than a scan's worth, or `parts` rule out nothing.
std::optional<std::vector<int64_t>> candidate_rows(const DocumentSignatures& documents,
                                                   const std::vector<TextSignature>& parts);

}  // namespace cartulo::search
