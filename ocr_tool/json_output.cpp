#include "json_output.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace cartulo::ocr_tool {
namespace {

void append_json_int(std::string& out, std::int64_t value) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

// Length of the well-formed UTF-8 sequence at s[i], or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) n = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return n;
}

void append_line(std::string& out, const TextLine& line) {
    out += "{\"height\":";
    append_json_double(out, line.height);
    out += ",\"text\":";
    append_json_string(out, line.text);
    out += ",\"width\":";
    append_json_double(out, line.width);
    out += ",\"x\":";
    append_json_double(out, line.x);
    out += ",\"y\":";
    append_json_double(out, line.y);
    out += '}';
}

void append_result(std::string& out, const OCRResult& r) {
    out += "{\"confidence\":";
    append_json_double(out, r.confidence);
    out += ",\"imageHeight\":";
    append_json_int(out, r.image_height);
    out += ",\"imageWidth\":";
    append_json_int(out, r.image_width);
    out += ",\"lines\":[";
    for (std::size_t i = 0; i < r.lines.size(); ++i) {
        if (i > 0) out += ',';
        append_line(out, r.lines[i]);
    }
    out += "],\"pageNumber\":";
    append_json_int(out, r.page_number);
    out += ",\"text\":";
    append_json_string(out, r.text);
    out += '}';
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // UTF-8 is kept as it is; a byte that is not part of a well-formed sequence
            // becomes U+FFFD so that the output is always valid JSON text.
            if (std::size_t n = utf8_sequence_length(text, i)) {
                out.append(text, i, n);
                i += n;
            } else {
                out += "\xEF\xBF\xBD";
                ++i;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
}

void append_json_double(std::string& out, double value) {
    // JSON has no NaN or infinity; the tool never produces them, and no value may be null.
    if (!std::isfinite(value)) value = 0;
    // std::to_chars without a precision gives the shortest text that reads back as the same
    // value, and it never consults the locale.
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

std::string results_json(std::span<const OCRResult> results) {
    std::string out = "[";
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (i > 0) out += ',';
        append_result(out, results[i]);
    }
    out += ']';
    return out;
}

std::string error_json(std::string_view description) {
    std::string out = "{\"error\":";
    append_json_string(out, description);
    out += '}';
    return out;
}

}  // namespace cartulo::ocr_tool
