#include "word_counts.h"

namespace cartulo::search {

WordCounts::WordCounts(const std::vector<std::pair<std::string, uint32_t>>& sorted) {
    size_t bytes = 0;
    for (const auto& [word, count] : sorted) bytes += word.size();
    text_.reserve(bytes);
    starts_.reserve(sorted.size() + 1);
    counts_.reserve(sorted.size());
    for (const auto& [word, count] : sorted) {
        text_ += word;
        starts_.push_back(static_cast<uint32_t>(text_.size()));
        counts_.push_back(count);
    }
}

size_t WordCounts::lower_bound(std::string_view word) const {
    size_t low = 0, high = size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (this->word(mid) < word) low = mid + 1;
        else high = mid;
    }
    return low;
}

size_t WordCounts::find(std::string_view word) const {
    const size_t at = lower_bound(word);
    return at < size() && this->word(at) == word ? at : size();
}

std::pair<size_t, size_t> WordCounts::beginning(std::string_view prefix) const {
    // No word of valid UTF-8 holds the byte 0xff: every word that begins with the prefix sorts
    // before the prefix followed by it.
    std::string past(prefix);
    past += '\xff';
    return {lower_bound(prefix), lower_bound(past)};
}

}  // namespace cartulo::search
