#include "scan_choice.h"

#include <algorithm>

namespace cartulo::search {

std::optional<std::vector<int64_t>> candidate_rows(const DocumentSignatures& documents,
                                                   const std::vector<TextSignature>& parts) {
    if (std::ranges::all_of(parts, [](const TextSignature& p) { return p == TextSignature{}; })) return std::nullopt;
    std::vector<int64_t> rows;
    const size_t most = documents.rowids.size() / candidates_per_scan;
    for (size_t i = 0; i < documents.rowids.size(); ++i) {
        if (!std::ranges::all_of(parts, [&](const TextSignature& p) { return covers(documents.signatures[i], p); }))
            continue;
        if (rows.size() == most) return std::nullopt;
        rows.push_back(documents.rowids[i]);
    }
    return rows;
}

}  // namespace cartulo::search
