#include "passage.h"

#include <algorithm>

#include "cartulo/text.h"
#include "index_words.h"

namespace cartulo::search {

namespace {

constexpr std::string_view cut_mark = "\u2026";

// The first character boundary at or after `at`.
size_t boundary_from(std::string_view text, size_t at) {
    while (at < text.size() && is_continuation_byte(text[at])) ++at;
    return at;
}

// The last character boundary at or before `at`.
size_t boundary_before(std::string_view text, size_t at) {
    while (at > 0 && at < text.size() && is_continuation_byte(text[at])) --at;
    return at;
}

}  // namespace

Passage passage(std::string_view text, const PassageWords& words, size_t query_words, size_t bytes) {
    Passage out{{}, std::vector<double>(query_words, 0.0)};
    const std::vector<IndexWord> found = index_words(text);
    struct Hit {
        size_t begin, end;
        PassageWord word;
    };
    std::vector<Hit> hits;
    for (const IndexWord& w : found)
        if (auto at = words.find(w.folded); at != words.end()) {
            hits.push_back({w.begin, w.end, at->second});
            double& best = out.matched[at->second.query_word];
            best = std::max(best, at->second.weight);
        }
    if (text.size() <= bytes) {
        out.text = std::string(text);
        return out;
    }
    // Room for the text between two marks.
    const size_t room = bytes - 2 * cut_mark.size();
    // The window of hits that fits the room and weighs the most, each query word once.
    size_t best_first = 0;
    double best_weight = -1;
    std::vector<double> in_window(query_words);
    for (size_t first = 0; first < hits.size(); ++first) {
        std::ranges::fill(in_window, 0.0);
        for (size_t h = first; h < hits.size() && hits[h].end - hits[first].begin <= room; ++h) {
            double& w = in_window[hits[h].word.query_word];
            w = std::max(w, hits[h].word.weight);
        }
        double weight = 0;
        for (double w : in_window) weight += w;
        if (weight > best_weight) best_weight = weight, best_first = first;
    }
    size_t begin = hits.empty() ? 0 : hits[best_first].begin;
    // A little of what comes before, from the start of a word.
    const size_t lead = std::min(begin, room / 5);
    if (lead > 0) {
        size_t from = begin - lead;
        auto next = std::ranges::find_if(found, [&](const IndexWord& w) { return w.begin >= from; });
        begin = next != found.end() && next->begin < begin ? next->begin : begin;
    }
    begin = boundary_from(text, begin);
    size_t end = std::min(text.size(), begin + room);
    if (end < text.size()) {
        // At the end of the last word that fits, else where a character ends.
        auto last = std::ranges::find_if(found.rbegin(), found.rend(), [&](const IndexWord& w) { return w.end <= end; });
        end = last != found.rend() && last->end > begin ? last->end : boundary_before(text, end);
    }
    if (begin > 0) out.text += cut_mark;
    out.text += text.substr(begin, end - begin);
    if (end < text.size()) out.text += cut_mark;
    return out;
}

}  // namespace cartulo::search
