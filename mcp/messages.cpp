#include "messages.h"

#include <cstdint>

namespace cartulo::mcp {

using nlohmann::json;
using nlohmann::ordered_json;

std::string response(const json& id, std::string_view result) {
    std::string line = "{\"jsonrpc\":\"2.0\",\"id\":";
    line += dump(id);
    line += ",\"result\":";
    line += result;
    line += '}';
    return line;
}

std::string error_response(const json& id, int code, std::string_view message, ordered_json data) {
    ordered_json error = {{"code", code}, {"message", message}};
    if (!data.is_null()) error["data"] = std::move(data);
    return dump(ordered_json{{"jsonrpc", "2.0"}, {"id", id}, {"error", std::move(error)}});
}

namespace {

bool valid_id(const json& id) {
    return id.is_string() || id.is_number_unsigned() || (id.is_number_integer() && id.get<int64_t>() >= 0);
}

}  // namespace

MessageKind classify(const json& message) {
    if (!message.is_object()) return MessageKind::invalid;
    auto version = message.find("jsonrpc");
    if (version == message.end() || *version != "2.0") return MessageKind::invalid;
    auto id = message.find("id");
    if (id != message.end() && !valid_id(*id)) return MessageKind::invalid;
    if (auto method = message.find("method"); method != message.end()) {
        if (!method->is_string()) return MessageKind::invalid;
        return id == message.end() ? MessageKind::notification : MessageKind::request;
    }
    if (id != message.end() && (message.contains("result") || message.contains("error"))) return MessageKind::response;
    return MessageKind::invalid;
}

json readable_id(const json& message) {
    if (message.is_object()) {
        auto it = message.find("id");
        if (it != message.end() && valid_id(*it)) return *it;
    }
    return nullptr;
}

namespace {

// The length of the well-formed UTF-8 sequence starting at s[i] (a byte of 0x80 or more), or 0
// when it is not one: no overlong forms, no surrogates, nothing above U+10FFFF.
size_t utf8_sequence(std::string_view s, size_t i) {
    auto byte = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    auto in = [](unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
    const unsigned lead = byte(i), second = byte(i + 1);
    if (in(lead, 0xC2, 0xDF)) return in(second, 0x80, 0xBF) ? 2 : 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
    if (in(lead, 0xE0, 0xEF)) return in(second, lo, hi) && in(byte(i + 2), 0x80, 0xBF) ? 3 : 0;
    if (in(lead, 0xF0, 0xF4))
        return in(second, lo, hi) && in(byte(i + 2), 0x80, 0xBF) && in(byte(i + 3), 0x80, 0xBF) ? 4 : 0;
    return 0;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    const size_t start = out.size();
    out.reserve(start + text.size() + 2);
    out += '"';
    size_t i = 0;
    while (i < text.size()) {
        size_t run = i;
        while (run < text.size()) {
            const auto c = static_cast<unsigned char>(text[run]);
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
            ++run;
        }
        out.append(text, i, run - i);
        if (run == text.size()) break;
        const auto c = static_cast<unsigned char>(text[run]);
        i = run + 1;
        if (c >= 0x80) {
            const size_t length = utf8_sequence(text, run);
            if (length == 0) {
                // Damaged text is rare; dump's replacement rules apply to it unchanged.
                out.resize(start);
                out += dump(json(text));
                return;
            }
            out.append(text, run, length);
            i = run + length;
            continue;
        }
        out += '\\';
        switch (c) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '\b': out += 'b'; break;
            case '\f': out += 'f'; break;
            case '\n': out += 'n'; break;
            case '\r': out += 'r'; break;
            case '\t': out += 't'; break;
            default: out.append("u00").append(1, hex[c >> 4]).append(1, hex[c & 0xf]);
        }
    }
    out += '"';
}

std::string tool_result(std::string_view text, bool is_error, std::string_view more_content) {
    std::string result = R"({"content":[{"type":"text","text":)";
    append_json_string(result, text);
    result += '}';
    result += more_content;
    result += is_error ? R"(],"isError":true})" : R"(],"isError":false})";
    return result;
}

const json& params_of(const json& message) {
    static const json none;
    auto it = message.find("params");
    return it == message.end() ? none : *it;
}

}  // namespace cartulo::mcp
