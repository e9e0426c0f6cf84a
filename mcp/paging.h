// Answers an assistant can page through: where a listing starts and how much it shows, and
// the cut that keeps every answer within one budget, ending with a line that says how to go on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cartulo/models.h"
#include "cartulo/nullable.h"

namespace cartulo::mcp {

// No answer text is longer: assistant hosts cap a tool result and fail or cut longer ones.
constexpr size_t answer_budget = 65'536;

// Absent, null or negative: 0.
int64_t offset_of(const Nullable<int64_t>& offset);
// Absent or null: `fallback`; below 1: 1; above `most`: `most`.
int64_t limit_of(const Nullable<int64_t>& limit, int64_t fallback, int64_t most = INT64_MAX);

// A listing's answer text and how many of its entries, the first ones, it shows.
struct Listing {
    std::string text;
    size_t shown;
};

// The entries of a listing in order, each with its own separators, in one buffer.
class Entries {
public:
    // The buffer the next entry is appended to; end_entry closes it.
    std::string& text() { return text_; }
    void end_entry() { ends_.push_back(text_.size()); }
    size_t count() const { return ends_.size(); }

private:
    friend Listing fit_listing(Entries, bool, int64_t, const std::function<std::string(size_t)>&, std::string_view,
                               std::string_view);
    std::string text_;
    std::vector<size_t> ends_;
};

// The heading for the entries shown, as many whole entries as fit the budget (always at least
// one), and, when entries exist beyond those shown (`more_beyond`: beyond all of `entries`),
// `lead` and "More follow: call {tool} with offset {n}." where n = offset + entries shown.
Listing fit_listing(Entries entries, bool more_beyond, int64_t offset,
                    const std::function<std::string(size_t shown)>& heading, std::string_view lead,
                    std::string_view tool);

}  // namespace cartulo::mcp
