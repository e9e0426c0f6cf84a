#include "index_words.h"

#include <utf8proc.h>

#include <algorithm>

#include "cartulo/fold.h"

namespace cartulo::search {

namespace {

bool ascii_word_byte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool part_of_word(utf8proc_int32_t cp) {
    if (cp < 0x80) return ascii_word_byte(static_cast<unsigned char>(cp));
    switch (utf8proc_category(cp)) {
        case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_ND:
        case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO: case UTF8PROC_CATEGORY_CO:
        // Combining marks stay with their letter; folding drops them.
        case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_MC:
            return true;
        default:
            return false;
    }
}

}  // namespace

void each_index_word(std::string_view text,
                     const std::function<void(std::string_view folded, size_t begin, size_t end)>& visit) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const size_t size = text.size();
    std::string folded;
    size_t begin = 0;
    bool in_word = false, ascii = true;
    for (size_t at = 0; at <= size;) {
        bool word_char = false;
        size_t len = 1;
        if (at < size && bytes[at] < 0x80) {
            word_char = ascii_word_byte(bytes[at]);
        } else if (at < size) {
            utf8proc_int32_t cp = -1;
            const auto read = utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(size - at), &cp);
            // A byte that does not read as UTF-8 parts words, as the tokenizer takes it.
            if (read > 0) len = static_cast<size_t>(read), word_char = part_of_word(cp);
        }
        if (word_char && !in_word) begin = at, in_word = true, ascii = true;
        if (word_char && len > 1) ascii = false;
        if (!word_char && in_word) {
            const std::string_view word = text.substr(begin, at - begin);
            // Most words are ASCII: lowering their letters is all the folding they need.
            if (ascii) {
                folded.assign(word);
                for (char& c : folded)
                    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            } else {
                folded = fold_case_and_accents(word);
            }
            visit(folded, begin, at);
            in_word = false;
        }
        at += len;
    }
}

bool has_digit(std::string_view word) {
    return std::ranges::any_of(word, [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<IndexWord> index_words(std::string_view text) {
    std::vector<IndexWord> words;
    each_index_word(text, [&](std::string_view folded, size_t begin, size_t end) {
        words.push_back({std::string(folded), begin, end});
    });
    return words;
}

}  // namespace cartulo::search
