#include <algorithm>
#include <cctype>

#include "cartulo/ocr.h"
#include "cartulo/search.h"
#include "cartulo/text.h"
#include "leg.h"

namespace cartulo {

namespace {

// Characters, not bytes: UTF-8 continuation bytes do not count.
size_t characters(std::string_view word) {
    return static_cast<size_t>(std::ranges::count_if(word, [](char c) { return !is_continuation_byte(c); }));
}

// Words this short stand only for themselves: as prefixes they would match too much.
constexpr size_t shortest_prefix = 4;

}  // namespace

std::string every_word_match(std::string_view query) {
    const auto words = search::words_of(query);
    if (words.empty() || (words.size() == 1 && characters(words[0]) < shortest_prefix)) return {};
    std::string match;
    for (auto word : words) {
        if (!match.empty()) match += ' ';
        match += fts_phrase(word);
        if (characters(word) >= shortest_prefix) match += '*';
    }
    return match;
}

namespace search {

std::vector<std::string_view> words_of(std::string_view query) {
    std::vector<std::string_view> words;
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    for (size_t at = 0; at < query.size();) {
        while (at < query.size() && space(query[at])) ++at;
        size_t end = at;
        while (end < query.size() && !space(query[end])) ++end;
        if (end > at) words.push_back(query.substr(at, end - at));
        at = end;
    }
    return words;
}

// The best-ranked page of each document holding every word, a word of four or more characters
// also as the beginning of a longer one, for the places left; none where every_word_match
// gives no query.
Status every_word_leg(Query& query, double score, Hits& hits) {
    const std::string match = every_word_match(query.text);
    if (match.empty()) return {};
    auto pages = page_hits(query, match, hits, hits.left(), score);
    if (!pages) return std::unexpected(pages.error());
    return hits.add_candidates(query.db, query.vault_id, std::move(*pages));
}

}  // namespace search
}  // namespace cartulo
