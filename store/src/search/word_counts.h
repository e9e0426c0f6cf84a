// Words of the vault, each with the number of pages or documents that hold it, sorted in one
// buffer: looked up by word, or walked from a beginning.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cartulo::search {

class WordCounts {
public:
    WordCounts() = default;
    // From pairs in ascending order of word, each word once.
    explicit WordCounts(const std::vector<std::pair<std::string, uint32_t>>& sorted);

    size_t size() const { return counts_.size(); }
    std::string_view word(size_t i) const {
        return std::string_view(text_).substr(starts_[i], starts_[i + 1] - starts_[i]);
    }
    uint32_t count(size_t i) const { return counts_[i]; }
    // The place of `word`, or size() when it is not here.
    size_t find(std::string_view word) const;
    // The places of the words that begin with `prefix`: [first, last).
    std::pair<size_t, size_t> beginning(std::string_view prefix) const;
    // Adds one to the count at `i`.
    void add_one(size_t i) { ++counts_[i]; }
    size_t bytes() const { return text_.capacity() + starts_.capacity() * 4 + counts_.capacity() * 4; }

private:
    size_t lower_bound(std::string_view word) const;

    std::string text_;
    std::vector<uint32_t> starts_{0};  // one more than the words: the end of the last
    std::vector<uint32_t> counts_;
};

}  // namespace cartulo::search
