#include "cartulo/tokenizer.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

namespace cartulo {
namespace {

using nlohmann::json;

Error tokenizer_error(std::string message) { return Error::invalid_argument("tokenizer.json: " + message); }

std::optional<std::u32string> decode_utf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    for (size_t at = 0; at < text.size();) {
        utf8proc_int32_t cp;
        auto n = utf8proc_iterate(p + at, static_cast<utf8proc_ssize_t>(text.size() - at), &cp);
        if (n <= 0) return std::nullopt;
        out += static_cast<char32_t>(cp);
        at += static_cast<size_t>(n);
    }
    return out;
}

std::string encode_utf8(std::u32string_view text) {
    std::string out;
    utf8proc_uint8_t buf[4];
    for (char32_t c : text) {
        auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
        out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    }
    return out;
}

utf8proc_category_t category(char32_t c) { return utf8proc_category(static_cast<utf8proc_int32_t>(c)); }

// The Unicode White_Space property.
bool is_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Control, format, surrogate and private-use characters, except the tab and line breaks,
// which count as white space. Unassigned code points are kept, as the Hugging Face tokenizers
// library does (its npm binding made the corpus of tests/data/embedding that the tests hold this
// tokenizer to).
bool is_control(char32_t c) {
    if (c == '\t' || c == '\n' || c == '\r') return false;
    switch (category(c)) {
        case UTF8PROC_CATEGORY_CC:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_CO: return true;
        default: return false;
    }
}

// ASCII symbols such as $ + < = > ^ ` | ~ count as punctuation too.
bool is_punctuation(char32_t c) {
    if (c < 0x80) return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
    switch (category(c)) {
        case UTF8PROC_CATEGORY_PC:
        case UTF8PROC_CATEGORY_PD:
        case UTF8PROC_CATEGORY_PS:
        case UTF8PROC_CATEGORY_PE:
        case UTF8PROC_CATEGORY_PI:
        case UTF8PROC_CATEGORY_PF:
        case UTF8PROC_CATEGORY_PO: return true;
        default: return false;
    }
}

// The CJK Unified Ideographs blocks and their compatibility forms.
bool is_chinese_char(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2A6DF) ||
           (c >= 0x2A700 && c <= 0x2B73F) || (c >= 0x2B740 && c <= 0x2B81F) || (c >= 0x2B920 && c <= 0x2CEAF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F);
}

// Canonical decomposition (NFD) with the nonspacing marks (Mn) dropped.
std::u32string strip_accents(const std::u32string& text) {
    std::string utf8 = encode_utf8(text);
    auto* p = reinterpret_cast<const utf8proc_uint8_t*>(utf8.data());
    auto len = static_cast<utf8proc_ssize_t>(utf8.size());
    auto options = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE);
    auto n = utf8proc_decompose(p, len, nullptr, 0, options);
    std::vector<utf8proc_int32_t> buf(static_cast<size_t>(std::max<utf8proc_ssize_t>(n, 0)));
    n = utf8proc_decompose(p, len, buf.data(), static_cast<utf8proc_ssize_t>(buf.size()), options);
    std::u32string out;
    for (utf8proc_ssize_t i = 0; i < n; ++i) {
        if (utf8proc_category(buf[static_cast<size_t>(i)]) != UTF8PROC_CATEGORY_MN)
            out += static_cast<char32_t>(buf[static_cast<size_t>(i)]);
    }
    return out;
}

// Each code point on its own; İ is the one whose lower case is two code points.
std::u32string lowercase(const std::u32string& text) {
    std::u32string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c == 0x130) out += U"i\u0307";
        else out += static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
    }
    return out;
}

// Letters, numbers and the underscore: what a single-word added token may not touch.
bool is_word_char(char32_t c) {
    if (c == '_') return true;
    auto cat = category(c);
    return (cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_LO) ||
           (cat >= UTF8PROC_CATEGORY_ND && cat <= UTF8PROC_CATEGORY_NO);
}

uint32_t as_id(const json& v) { return v.get<uint32_t>(); }

}  // namespace

bool is_blank(std::string_view text) {
    auto decoded = decode_utf8(text);
    return decoded && std::all_of(decoded->begin(), decoded->end(), is_whitespace);
}

std::u32string Tokenizer::normalize(std::u32string text) const {
    if (!normalizer_) return text;
    const Normalizer& n = *normalizer_;
    if (n.clean_text) {
        std::u32string out;
        for (char32_t c : text) {
            if (c == 0 || c == 0xFFFD || is_control(c)) continue;
            out += is_whitespace(c) ? U' ' : c;
        }
        text = std::move(out);
    }
    if (n.chinese_chars) {
        std::u32string out;
        for (char32_t c : text) {
            if (is_chinese_char(c)) (out += U' ', out += c) += U' ';
            else out += c;
        }
        text = std::move(out);
    }
    if (n.strip_accents) text = strip_accents(text);
    if (n.lowercase) text = lowercase(text);
    return text;
}

// Splits out the added tokens of one kind (matched on the raw or on the normalized text),
// leftmost first and longest among those starting at the same place.
std::vector<Tokenizer::Piece> Tokenizer::split_added(const std::u32string& text, bool normalized) const {
    std::vector<Piece> out;
    size_t done = 0;  // end of the last piece
    size_t at = 0;
    while (at < text.size()) {
        const AddedToken* best = nullptr;
        for (const AddedToken& t : added_) {
            if (t.normalized != normalized || t.content.empty()) continue;
            if (text.compare(at, t.content.size(), t.content) != 0) continue;
            if (best && best->content.size() >= t.content.size()) continue;
            size_t end = at + t.content.size();
            if (t.single_word && ((at > 0 && is_word_char(text[at - 1])) || (end < text.size() && is_word_char(text[end]))))
                continue;
            best = &t;
        }
        if (!best) {
            ++at;
            continue;
        }
        size_t start = at;
        size_t end = at + best->content.size();
        if (best->lstrip)
            while (start > done && is_whitespace(text[start - 1])) --start;
        if (best->rstrip)
            while (end < text.size() && is_whitespace(text[end])) ++end;
        if (done < start) out.push_back({std::nullopt, text.substr(done, start - done)});
        out.push_back({best->id, {}});
        done = at = end;
    }
    if (done < text.size() || out.empty()) out.push_back({std::nullopt, text.substr(done)});
    return out;
}

// Greedy longest-match-first; a word with any part missing from the vocabulary, or longer
// than the limit, becomes the unknown token as a whole.
void Tokenizer::word_piece(const std::u32string& word, std::vector<uint32_t>& out) const {
    if (word.size() > max_word_chars_) {
        out.push_back(unk_id_);
        return;
    }
    std::vector<uint32_t> pieces;
    for (size_t start = 0; start < word.size();) {
        size_t end = word.size();
        std::optional<uint32_t> found;
        for (; end > start; --end) {
            std::string piece = (start > 0 ? prefix_ : "") + encode_utf8(std::u32string_view(word).substr(start, end - start));
            if (auto it = vocab_.find(piece); it != vocab_.end()) {
                found = it->second;
                break;
            }
        }
        if (!found) {
            out.push_back(unk_id_);
            return;
        }
        pieces.push_back(*found);
        start = end;
    }
    out.insert(out.end(), pieces.begin(), pieces.end());
}

Result<Encoding> Tokenizer::encode(std::string_view text) const {
    auto decoded = decode_utf8(text);
    if (!decoded) return std::unexpected(Error::invalid_argument("text is not valid UTF-8"));

    std::vector<uint32_t> ids;
    for (Piece& raw : split_added(*decoded, false)) {
        if (raw.token) {
            ids.push_back(*raw.token);
            continue;
        }
        for (Piece& piece : split_added(normalize(std::move(raw.text)), true)) {
            if (piece.token) {
                ids.push_back(*piece.token);
                continue;
            }
            // BertPreTokenizer: white space separates words; each punctuation character is a word.
            std::u32string word;
            auto flush = [&] {
                if (!word.empty()) word_piece(word, ids);
                word.clear();
            };
            for (char32_t c : piece.text) {
                if (is_whitespace(c)) {
                    flush();
                } else if (is_punctuation(c)) {
                    flush();
                    word = c;
                    flush();
                } else {
                    word += c;
                }
            }
            flush();
        }
    }

    if (truncation_) {
        size_t special = 0;
        for (const TemplatePiece& p : template_) special += p.is_sequence ? 0 : p.ids.size();
        size_t keep = truncation_->max_length > special ? truncation_->max_length - special : 0;
        if (ids.size() > keep) {
            if (truncation_->from_left) ids.erase(ids.begin(), ids.end() - static_cast<ptrdiff_t>(keep));
            else ids.resize(keep);
        }
    }

    Encoding e;
    auto append = [&](const std::vector<uint32_t>& part, uint32_t type_id) {
        e.ids.insert(e.ids.end(), part.begin(), part.end());
        e.type_ids.insert(e.type_ids.end(), part.size(), type_id);
    };
    if (template_.empty()) append(ids, 0);
    for (const TemplatePiece& p : template_) append(p.is_sequence ? ids : p.ids, p.type_id);
    e.attention_mask.assign(e.ids.size(), 1);

    if (padding_) {
        size_t length = padding_->fixed_length.value_or(e.ids.size());
        if (size_t m = padding_->multiple_of; m > 0 && length % m != 0) length += m - length % m;
        if (length > e.ids.size()) {
            size_t n = length - e.ids.size();
            auto pad = [&](std::vector<uint32_t>& v, uint32_t value) {
                v.insert(padding_->on_left ? v.begin() : v.end(), n, value);
            };
            pad(e.ids, padding_->pad_id);
            pad(e.type_ids, padding_->pad_type_id);
            pad(e.attention_mask, 0);
        }
    }
    return e;
}

Result<Tokenizer> Tokenizer::from_json(std::string_view text) {
    // The JSON library reports a missing or mistyped field by throwing; it stays in here.
    try {
        const json doc = json::parse(text);
        Tokenizer t;

        const json& model = doc.at("model");
        if (model.value("type", "") != "WordPiece")
            return std::unexpected(tokenizer_error("model type " + model.value("type", "?") + " is not supported (WordPiece only)"));
        for (const auto& [token, id] : model.at("vocab").items()) t.vocab_.emplace(token, as_id(id));
        auto unk = t.vocab_.find(model.at("unk_token").get<std::string>());
        if (unk == t.vocab_.end()) return std::unexpected(tokenizer_error("the unknown token is not in the vocabulary"));
        t.unk_id_ = unk->second;
        t.prefix_ = model.value("continuing_subword_prefix", "##");
        t.max_word_chars_ = model.value("max_input_chars_per_word", size_t{100});

        if (const json& n = doc.value("normalizer", json()); !n.is_null()) {
            if (n.value("type", "") != "BertNormalizer")
                return std::unexpected(tokenizer_error("normalizer " + n.value("type", "?") + " is not supported (BertNormalizer only)"));
            Normalizer norm;
            norm.clean_text = n.value("clean_text", true);
            norm.chinese_chars = n.value("handle_chinese_chars", true);
            norm.lowercase = n.value("lowercase", true);
            const json& strip = n.value("strip_accents", json());
            norm.strip_accents = strip.is_null() ? norm.lowercase : strip.get<bool>();
            t.normalizer_ = norm;
        }

        const json& pre = doc.value("pre_tokenizer", json());
        if (pre.is_null() || pre.value("type", "") != "BertPreTokenizer")
            return std::unexpected(tokenizer_error("pre-tokenizer must be BertPreTokenizer"));

        for (const json& a : doc.value("added_tokens", json::array())) {
            auto content = decode_utf8(a.at("content").get<std::string>());
            if (!content) return std::unexpected(tokenizer_error("an added token is not valid UTF-8"));
            AddedToken token{std::move(*content), as_id(a.at("id")), a.value("single_word", false),
                             a.value("lstrip", false), a.value("rstrip", false), a.value("normalized", false)};
            if (token.normalized) token.content = t.normalize(std::move(token.content));
            t.added_.push_back(std::move(token));
        }

        if (const json& post = doc.value("post_processor", json()); !post.is_null()) {
            std::string type = post.value("type", "");
            if (type == "TemplateProcessing") {
                for (const json& item : post.at("single")) {
                    if (item.contains("Sequence")) {
                        t.template_.push_back({true, {}, as_id(item["Sequence"].at("type_id"))});
                    } else {
                        const json& s = item.at("SpecialToken");
                        const json& special = post.at("special_tokens").at(s.at("id").get<std::string>());
                        t.template_.push_back({false, special.at("ids").get<std::vector<uint32_t>>(), as_id(s.at("type_id"))});
                    }
                }
            } else if (type == "BertProcessing") {
                t.template_ = {{false, {as_id(post.at("cls").at(1))}, 0}, {true, {}, 0}, {false, {as_id(post.at("sep").at(1))}, 0}};
            } else {
                return std::unexpected(tokenizer_error("post-processor " + type + " is not supported"));
            }
        }

        if (const json& trunc = doc.value("truncation", json()); !trunc.is_null())
            t.truncation_ = Truncation{trunc.at("max_length").get<size_t>(), trunc.value("direction", "Right") == "Left"};

        if (const json& pad = doc.value("padding", json()); !pad.is_null()) {
            Padding p;
            if (const json& s = pad.at("strategy"); s.is_object()) p.fixed_length = s.at("Fixed").get<size_t>();
            const json& multiple = pad.value("pad_to_multiple_of", json());
            p.multiple_of = multiple.is_null() ? 0 : multiple.get<size_t>();
            p.on_left = pad.value("direction", "Right") == "Left";
            p.pad_id = pad.value("pad_id", 0u);
            p.pad_type_id = pad.value("pad_type_id", 0u);
            t.padding_ = p;
        }
        return t;
    } catch (const json::exception& e) {
        return std::unexpected(tokenizer_error(e.what()));
    }
}

Result<Tokenizer> Tokenizer::from_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(Error::invalid_argument("cannot read " + path.string()));
    std::ostringstream text;
    text << in.rdbuf();
    return from_json(text.str());
}

}  // namespace cartulo
