#include "query_terms.h"

#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "cartulo/text.h"
#include "index_words.h"

namespace cartulo::search {

namespace {

// How much what stands for a word counts beside the word itself.
constexpr double form_weight = 0.9;         // another form of it: "invoices" for "invoice"
constexpr double month_weight = 0.8;        // the month's name in another language
constexpr double translation_weight = 0.7;  // a translation, and its other forms a little less
constexpr double near_weights[] = {1.0, 0.6, 0.45};  // by edits: "recipt" for "receipt"
constexpr double longer_weight = 0.5;       // a longer word it begins: "energierekening" for "energie"
constexpr double part_weight = 0.6;         // a part of a compound the vault does not hold

// Words this short have no other forms or near spellings worth looking for; a translation's
// forms are drawn by the stemmers of every language, so its stem must be longer to lead to
// forms of the same word only.
constexpr size_t shortest_stem = 3;
constexpr size_t shortest_translated_stem = 5;
constexpr size_t shortest_near = 5;
constexpr size_t shortest_beginning = 4;
constexpr size_t shortest_part = 3;
constexpr size_t shortest_compound = 8;
// A word held this rarely may be misspelt: its near spellings are searched too.
constexpr uint64_t rare = 2;
constexpr size_t nearest_kept = 4;
constexpr size_t longer_kept = 8;
constexpr size_t translations_kept = 8;
// Words walked at most when looking for the other forms of one word.
constexpr size_t forms_walked = 2000;

// The terms of one query word, each once with the best weight offered.
class Terms {
public:
    void add(std::string_view term, double weight) {
        auto [at, fresh] = places_.try_emplace(std::string(term), list_.size());
        if (fresh) list_.push_back({std::string(term), weight});
        else list_[at->second].weight = std::max(list_[at->second].weight, weight);
    }
    bool contains(std::string_view term) const { return places_.contains(std::string(term)); }
    const std::vector<WeightedTerm>& list() const { return list_; }
    std::vector<WeightedTerm> take() && { return std::move(list_); }

private:
    std::vector<WeightedTerm> list_;
    std::unordered_map<std::string, size_t> places_;
};

std::u32string code_points(std::string_view text) {
    std::u32string out;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    for (utf8proc_ssize_t at = 0, size = static_cast<utf8proc_ssize_t>(text.size()); at < size;) {
        utf8proc_int32_t cp = 0;
        auto len = utf8proc_iterate(bytes + at, size - at, &cp);
        if (len <= 0) len = 1, cp = static_cast<unsigned char>(text[static_cast<size_t>(at)]);
        out.push_back(static_cast<char32_t>(cp));
        at += len;
    }
    return out;
}

bool only_letters(std::string_view word) { return !has_digit(word); }

// Month names and their usual short forms in the four languages, folded.
struct MonthName {
    std::string_view name;
    int32_t month;
    bool full;  // searched for in the other languages' texts
};
constexpr MonthName month_names[] = {
    {"january", 1, true},   {"januari", 1, true},   {"januar", 1, true},    {"janvier", 1, true},
    {"janner", 1, false},   {"jan", 1, false},      {"janv", 1, false},
    {"february", 2, true},  {"februari", 2, true},  {"februar", 2, true},   {"fevrier", 2, true},
    {"feb", 2, false},      {"febr", 2, false},     {"fevr", 2, false},
    {"march", 3, true},     {"maart", 3, true},     {"marz", 3, true},      {"mars", 3, true},
    {"maerz", 3, false},    {"mar", 3, false},      {"mrt", 3, false},
    {"april", 4, true},     {"avril", 4, true},     {"apr", 4, false},      {"avr", 4, false},
    {"may", 5, true},       {"mei", 5, true},       {"mai", 5, true},
    {"june", 6, true},      {"juni", 6, true},      {"juin", 6, true},      {"jun", 6, false},
    {"july", 7, true},      {"juli", 7, true},      {"juillet", 7, true},   {"jul", 7, false},
    {"juil", 7, false},
    {"august", 8, true},    {"augustus", 8, true},  {"aout", 8, true},      {"aug", 8, false},
    {"september", 9, true}, {"septembre", 9, true}, {"sep", 9, false},      {"sept", 9, false},
    {"october", 10, true},  {"oktober", 10, true},  {"octobre", 10, true},  {"oct", 10, false},
    {"okt", 10, false},
    {"november", 11, true}, {"novembre", 11, true}, {"nov", 11, false},
    {"december", 12, true}, {"dezember", 12, true}, {"decembre", 12, true}, {"dec", 12, false},
    {"dez", 12, false},
};

int32_t month_of(std::string_view word) {
    auto at = std::ranges::find(month_names, word, &MonthName::name);
    return at == std::end(month_names) ? 0 : at->month;
}

int32_t year_of(std::string_view word) {
    if (word.size() != 4 || !std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; })) return 0;
    const int32_t year = std::stoi(std::string(word));
    return year >= 1900 && year <= 2099 ? year : 0;
}

// The vault's words that begin with `prefix`, at most `most` of each list read whole.
template <class Visit>
void each_beginning(const Vocabulary& vocabulary, std::string_view prefix, size_t most, Visit visit) {
    vocabulary.each_list([&](const CountedWords& words) {
        auto [first, last] = words.whole().beginning(prefix);
        for (size_t i = first; i < last && i - first < most; ++i) visit(words.whole().word(i));
        for (const auto& [word, count] : words.added())
            if (word.starts_with(prefix)) visit(std::string_view(word));
    });
}

// The words of the vault that share a stem with `word` in one of the languages.
void add_forms(Terms& terms, std::string_view word, double weight, size_t shortest, const Vocabulary& vocabulary,
               Stemmers& stemmers) {
    for (Language language : languages) {
        const std::string stem = stemmers.stem(language, word);
        if (stem.size() < shortest) continue;
        // Forms share the stem but for its end, which the stemmer may have changed (policy, polici).
        const std::string_view prefix = std::string_view(stem).substr(0, std::max(shortest_stem, stem.size() - 1));
        each_beginning(vocabulary, prefix, forms_walked, [&](std::string_view other) {
            if (other != word && !terms.contains(other) && stemmers.stem(language, other) == stem)
                terms.add(other, weight);
        });
    }
}

// The most frequent longer words of the vault that `word` begins, as compounds do.
void add_longer(Terms& terms, std::string_view word, double weight, const Vocabulary& vocabulary) {
    if (word.size() < shortest_beginning) return;
    std::vector<std::pair<uint64_t, std::string>> longer;
    each_beginning(vocabulary, word, SIZE_MAX, [&](std::string_view other) {
        if (other.size() > word.size() && only_letters(other) && !terms.contains(other))
            longer.emplace_back(vocabulary.holding(other), std::string(other));
    });
    std::ranges::sort(longer, std::greater<>());
    longer.erase(std::unique(longer.begin(), longer.end()), longer.end());
    for (size_t i = 0; i < longer.size() && i < longer_kept; ++i) terms.add(longer[i].second, weight);
}

// The vault's words within one edit of a word of five to seven letters, within two of a longer
// one, when the vault holds the word itself rarely: the more often held first.
void add_near(Terms& terms, std::string_view word, double scale, const Vocabulary& vocabulary) {
    const std::u32string letters = code_points(word);
    if (letters.size() < shortest_near || !only_letters(word)) return;
    const uint64_t own = vocabulary.holding(word);
    if (own > rare) return;
    const size_t bound = letters.size() >= 8 ? 2 : 1;
    struct Near {
        size_t edits;
        uint64_t held;
        std::string word;
    };
    std::vector<Near> near;
    auto consider = [&](std::string_view other) {
        // Bytes bound the letters: a word far longer or shorter in bytes is far in letters too.
        if (other.size() + bound * 4 < word.size() || other.size() > word.size() + bound * 4) return;
        if (!only_letters(other) || other == word) return;
        const std::u32string theirs = code_points(other);
        if (theirs.size() + bound < letters.size() || theirs.size() > letters.size() + bound) return;
        const size_t edits = edit_distance(letters, theirs, bound);
        if (edits > bound) return;
        const uint64_t held = vocabulary.holding(other);
        if (held > own) near.push_back({edits, held, std::string(other)});
    };
    vocabulary.each_list([&](const CountedWords& words) {
        for (size_t i = 0; i < words.whole().size(); ++i) consider(words.whole().word(i));
        for (const auto& [other, count] : words.added()) consider(other);
    });
    std::ranges::sort(near, [](const Near& a, const Near& b) {
        return a.edits != b.edits ? a.edits < b.edits : a.held != b.held ? a.held > b.held : a.word < b.word;
    });
    size_t kept = 0;
    for (const Near& n : near) {
        if (terms.contains(n.word)) continue;
        terms.add(n.word, scale * near_weights[n.edits]);
        if (++kept == nearest_kept) break;
    }
}

// A code written as one word (an IBAN, a licence plate) as the index holds it written with
// spaces: in groups of four, and parted where letters and digits meet.
void add_spaced(Terms& terms, std::string_view word) {
    if (word.size() < 6 || !has_digit(word) || only_letters(word) ||
        std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; }))
        return;
    std::string groups, parted;
    for (size_t i = 0; i < word.size(); ++i) {
        if (i && i % 4 == 0) groups += ' ';
        groups += word[i];
        const bool digit = std::isdigit(static_cast<unsigned char>(word[i])) != 0;
        if (i && digit != (std::isdigit(static_cast<unsigned char>(word[i - 1])) != 0)) parted += ' ';
        parted += word[i];
    }
    terms.add(groups, 1.0);
    terms.add(parted, 1.0);
}

// Whether the vault or the dictionary knows `part`, as a word or, when `near` is allowed, as a
// near spelling of one.
bool known(std::string_view part, bool near, const Vocabulary& vocabulary, Stemmers& stemmers) {
    if (part.size() < shortest_part) return false;
    if (vocabulary.holding(part) > 0 || !translations_of(part, 1).empty()) return true;
    Terms others;
    add_forms(others, part, 1.0, shortest_stem, vocabulary, stemmers);
    if (near && others.list().empty()) add_near(others, part, 1.0, vocabulary);
    return !others.list().empty();
}

// A compound ("zahnarztrechnungen", "garantiebewijzen", "zorgpolis") as the two words it is
// made of, the longest known first part first; a linking s between them is left
// out. None where no split gives two known words.
std::vector<std::string> parts_of(std::string_view word, const Vocabulary& vocabulary, Stemmers& stemmers) {
    for (size_t at = word.size() - shortest_part; at >= shortest_part; --at) {
        if (is_continuation_byte(word[at])) continue;
        const std::string_view head = word.substr(0, at);
        if (!known(head, false, vocabulary, stemmers)) continue;
        for (std::string_view tail : {word.substr(at), word[at] == 's' ? word.substr(at + 1) : std::string_view()})
            if (!tail.empty() && known(tail, true, vocabulary, stemmers)) return {std::string(head), std::string(tail)};
    }
    return {};
}

// `word` and what stands for it, each weighing `scale` times its own weight.
void add_word(Terms& terms, std::string_view word, double scale, bool whole, const Vocabulary& vocabulary,
              Stemmers& stemmers) {
    terms.add(word, scale);
    add_forms(terms, word, scale * form_weight, shortest_stem, vocabulary, stemmers);
    add_near(terms, word, scale, vocabulary);
    // A dictionary names the plain form of a word: the word's other forms lead there.
    std::vector<std::string_view> translations = translations_of(word, translations_kept);
    for (const WeightedTerm& form : terms.list()) {
        if (!translations.empty()) break;
        if (form.weight == scale * form_weight) translations = translations_of(form.term, translations_kept);
    }
    add_longer(terms, word, scale * longer_weight, vocabulary);
    for (std::string_view translation : translations) {
        // A word's translations into several languages meet other words' ("car" is French
        // for "because"): the small words among them say nothing.
        if (terms.contains(translation) || is_stop_word(translation)) continue;
        const double weight = scale * translation_weight;
        terms.add(translation, weight);
        add_forms(terms, translation, weight * form_weight, shortest_translated_stem, vocabulary, stemmers);
        add_longer(terms, translation, weight * longer_weight, vocabulary);
    }
    if (!whole || !only_letters(word) || code_points(word).size() < shortest_compound)
        return;
    for (const std::string& part : parts_of(word, vocabulary, stemmers))
        add_word(terms, part, scale * part_weight, false, vocabulary, stemmers);
}

QueryWord expand(std::string_view written, const Vocabulary& vocabulary, Stemmers& stemmers) {
    QueryWord out{std::string(written), {}, year_of(written), month_of(written)};
    Terms terms;
    if (out.month) {
        terms.add(written, 1.0);
        for (const MonthName& name : month_names)
            if (name.month == out.month && name.full) terms.add(name.name, month_weight);
    } else if (has_digit(written)) {
        terms.add(written, 1.0);
        add_spaced(terms, written);
    } else {
        add_word(terms, written, 1.0, true, vocabulary, stemmers);
    }
    out.terms = std::move(terms).take();
    return out;
}

}  // namespace

uint64_t Vocabulary::holding(std::string_view word) const {
    uint64_t held = 0;
    each_list([&](const CountedWords& words) { held += words.count(word); });
    return held;
}

size_t edit_distance(std::u32string_view a, std::u32string_view b, size_t bound) {
    if (a.size() > b.size() + bound || b.size() > a.size() + bound) return bound + 1;
    // Three rows of the table: the one before the last for swaps.
    std::vector<size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) last[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        size_t least = row[0];
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) row[j] = std::min(row[j], before[j - 2] + 1);
            least = std::min(least, row[j]);
        }
        if (least > bound) return bound + 1;
        std::swap(before, last);
        std::swap(last, row);
    }
    return std::min(last[b.size()], bound + 1);
}

std::vector<QueryWord> query_words(std::string_view query, const Vocabulary& vocabulary, Stemmers& stemmers) {
    std::vector<std::string> written;
    for (IndexWord& w : index_words(query))
        if (std::ranges::find(written, w.folded) == written.end()) written.push_back(std::move(w.folded));
    // Dates and the words that matter; only stop words: the query as written.
    std::vector<std::string> kept;
    for (const std::string& w : written)
        if (month_of(w) || !is_stop_word(w)) kept.push_back(w);
    if (kept.empty()) kept = written;

    std::vector<QueryWord> words;
    for (const std::string& w : kept) words.push_back(expand(w, vocabulary, stemmers));
    // A code written with spaces (NL91 ABNA 0417 …, AB-123-C) as one word too: a run of short
    // parts with digits among them.
    std::string run;
    size_t parts = 0, first = 0;
    bool digits = false;
    auto close_run = [&](size_t end) {
        if (parts >= 2 && digits && run.size() >= 6)
            for (QueryWord& w : words)
                if (w.written == kept[first]) w.terms.push_back({run, 1.0});
        run.clear(), parts = 0, digits = false, first = end;
    };
    for (size_t i = 0; i < kept.size(); ++i) {
        const std::string& w = kept[i];
        if (has_digit(w) || w.size() <= 4) {
            if (!parts) first = i;
            run += w, ++parts, digits = digits || has_digit(w);
        } else {
            close_run(i + 1);
        }
    }
    close_run(kept.size());
    return words;
}

}  // namespace cartulo::search
