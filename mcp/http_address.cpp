#include "http_address.h"

#include <charconv>

namespace cartulo::mcp {

std::expected<ListenAddress, std::string> parse_listen_address(std::string_view text) {
    std::string host = "127.0.0.1";
    std::string_view port = text;
    if (text.starts_with('[')) {
        auto close = text.find("]:");
        if (close == std::string_view::npos) return std::unexpected("expected [IPv6]:PORT, got " + std::string(text));
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else if (auto colon = text.rfind(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.find(':') != std::string::npos)
            return std::unexpected("write an IPv6 address in brackets: [" + host + "]:" + std::string(port));
    }
    int number = -1;
    auto [end, failed] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (host.empty() || port.empty() || failed != std::errc() || end != port.data() + port.size() || number < 0 ||
        number > 65535)
        return std::unexpected("expected [HOST:]PORT with PORT from 0 to 65535, got " + std::string(text));
    return ListenAddress{host, number};
}

}  // namespace cartulo::mcp
