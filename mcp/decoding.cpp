#include "decoding.h"

#include <charconv>
#include <limits>

namespace cartulo::mcp {

using nlohmann::json;

namespace {

// A text as Rust's debug formatting quotes it, which is how the decoder's messages show it.
std::string debug_quoted(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    static constexpr char hex[] = "0123456789abcdef";
                    out += "\\u{";
                    if (c >= 0x10) out += hex[c >> 4];
                    out += hex[c & 0xf];
                    out += '}';
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + '"';
}

// A floating point number in plain decimal notation, always with a decimal point: 5.5, 1.0,
// 100000000000000000000.0.
std::string float_text(double value) {
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string out(buf, ec == std::errc() ? end : buf);
    if (out.find_first_of(".na") == std::string::npos) out += ".0";  // not for inf or nan
    return out;
}

}  // namespace

std::optional<std::string> read_value(const json& v, std::string& out) {
    if (!v.is_string()) return invalid_type(v, "a string");
    out = v.get_ref<const std::string&>();
    return std::nullopt;
}
std::optional<std::string> read_value(const json& v, bool& out) {
    if (!v.is_boolean()) return invalid_type(v, "a boolean");
    out = v.get<bool>();
    return std::nullopt;
}
std::optional<std::string> read_value(const json& v, int64_t& out) {
    if (v.is_number_unsigned()) {
        auto u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return "invalid value: integer `" + std::to_string(u) + "`, expected i64";
        out = static_cast<int64_t>(u);
        return std::nullopt;
    }
    if (!v.is_number_integer()) return invalid_type(v, "i64");
    out = v.get<int64_t>();
    return std::nullopt;
}

std::string invalid_type(const json& value, std::string_view expected) {
    std::string found;
    switch (value.type()) {
        case json::value_t::null: found = "null"; break;
        case json::value_t::boolean: found = value.get<bool>() ? "boolean `true`" : "boolean `false`"; break;
        case json::value_t::number_integer: found = "integer `" + std::to_string(value.get<int64_t>()) + "`"; break;
        case json::value_t::number_unsigned: found = "integer `" + std::to_string(value.get<uint64_t>()) + "`"; break;
        case json::value_t::number_float: found = "floating point `" + float_text(value.get<double>()) + "`"; break;
        case json::value_t::string: found = "string " + debug_quoted(value.get_ref<const std::string&>()); break;
        case json::value_t::array: found = "sequence"; break;
        case json::value_t::object: found = "map"; break;
        case json::value_t::binary:
        case json::value_t::discarded: found = "bytes"; break;
    }
    return "invalid type: " + found + ", expected " + std::string(expected);
}

std::optional<std::string> check_members(const json& object, std::initializer_list<MemberCheck> checks) {
    if (!object.is_object()) return invalid_type(object, "a map");
    for (const auto& check : checks) {
        auto it = object.find(check.name);
        if (it == object.end()) return "missing field `" + std::string(check.name) + "`";
        if (!((*it).*check.is_kind)()) return invalid_type(*it, check.expected);
    }
    return std::nullopt;
}

std::optional<std::string> Decoder::error() const {
    if (!type_error_key_.empty()) return type_error_;
    if (!missing_.empty()) return "missing field `" + std::string(missing_) + "`";
    return std::nullopt;
}

}  // namespace cartulo::mcp
