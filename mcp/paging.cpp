#include "paging.h"

#include <algorithm>

namespace cartulo::mcp {

int64_t offset_of(const Nullable<int64_t>& offset) { return std::max<int64_t>(offset.value_or(0), 0); }

int64_t limit_of(const Nullable<int64_t>& limit, int64_t fallback, int64_t most) {
    return limit ? std::clamp<int64_t>(*limit, 1, most) : fallback;
}

Listing fit_listing(Entries entries, bool more_beyond, int64_t offset,
                    const std::function<std::string(size_t shown)>& heading, std::string_view lead,
                    std::string_view tool) {
    auto continuation = [&](size_t shown) {
        return std::string(lead) + "More follow: call " + std::string(tool) + " with offset " +
               std::to_string(saturating_add(offset, static_cast<int64_t>(shown))) + ".";
    };
    const size_t all = entries.count();
    auto length = [&](size_t shown) {
        size_t body = shown ? entries.ends_[shown - 1] : 0;
        return heading(shown).size() + body + (shown < all || more_beyond ? continuation(shown).size() : 0);
    };
    size_t shown = all;
    while (shown > 1 && length(shown) > answer_budget) --shown;

    std::string out = heading(shown);
    out.append(entries.text_, 0, shown ? entries.ends_[shown - 1] : 0);
    if (shown < all || more_beyond) out += continuation(shown);
    return {std::move(out), shown};
}

}  // namespace cartulo::mcp
