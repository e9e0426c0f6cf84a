#include "http_access.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cartulo::mcp {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trim(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

std::string without_brackets(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return lower(host);
}

// The host of "host[:port]" or "[v6]:port", lower case without brackets; nothing when the
// text is not of that form.
std::optional<std::string> host_of_authority(std::string_view authority) {
    std::string_view host = authority, port;
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) return std::nullopt;
        port = rest.empty() ? rest : rest.substr(1);
        if (!rest.empty() && port.empty()) return std::nullopt;
    } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (port.empty()) return std::nullopt;
    }
    if (host.empty() || !std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    return without_brackets(host);
}

// Names a browser uses for this machine whatever address the server is bound to.
bool is_loopback_name(std::string_view host) { return host == "localhost" || host == "127.0.0.1" || host == "::1"; }

std::string strip_trailing_slash(std::string text) {
    if (text.ends_with('/')) text.pop_back();
    return text;
}

bool origin_allowed(const AccessRules& rules, std::string_view origin) {
    std::string given = strip_trailing_slash(lower(origin));
    for (const auto& allowed : rules.allowed_origins)
        if (given == strip_trailing_slash(lower(allowed))) return true;
    for (std::string_view scheme : {"http://", "https://"}) {
        if (!std::string_view(given).starts_with(scheme)) continue;
        auto host = host_of_authority(std::string_view(given).substr(scheme.size()));
        return host && is_loopback_name(*host);
    }
    return false;
}

std::expected<std::string, std::string> read_token_file(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::unexpected("cannot read the token file " + path.string() + ": " + std::strerror(errno));
    std::string text;
    char buffer[256];
    // A token is a line; anything much longer is not a token file.
    while (size_t n = std::fread(buffer, 1, sizeof buffer, file)) {
        text.append(buffer, n);
        if (text.size() > 4096) break;
    }
    std::fclose(file);
    std::string token(trim(text));
    if (text.size() > 4096) return std::unexpected("the token file " + path.string() + " is longer than a token");
    if (token.empty()) return std::unexpected("the token file " + path.string() + " is empty");
    return token;
}

// A folder that only the user may enter; made when missing.
std::expected<void, std::string> private_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected("cannot make the folder " + folder.string() + ": " + std::strerror(errno));
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return std::unexpected(folder.string() + " is not a folder of this user");
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return std::unexpected("cannot make " + folder.string() + " private: " + std::strerror(errno));
    return {};
}

std::expected<std::string, std::string> generated_token() {
    const std::filesystem::path path = generated_token_path();
    if (auto folder = private_folder(path.parent_path()); !folder) return std::unexpected(folder.error());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        std::string line = random_hex(32) + "\n";
        bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (!written) {
            ::unlink(path.c_str());
            return std::unexpected("cannot write the token file " + path.string());
        }
        std::fprintf(stderr, "HTTP token: made a new one in %s\n", path.c_str());
    } else if (errno != EEXIST) {
        return std::unexpected("cannot make the token file " + path.string() + ": " + std::strerror(errno));
    } else {
        // Kept from an earlier start: it must still be the user's own secret.
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
            return std::unexpected(path.string() + " is not a file of this user");
        if ((st.st_mode & 077) != 0)
            return std::unexpected("the token file " + path.string() +
                                   " can be read by other users; delete it to make a new token");
        std::fprintf(stderr, "HTTP token: in %s\n", path.c_str());
    }
    return read_token_file(path);
}

}  // namespace

std::string random_hex(size_t bytes) {
    std::string raw(bytes, '\0');
    size_t filled = 0;
    while (filled < bytes) {
        ssize_t n = ::getrandom(raw.data() + filled, bytes - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) std::abort();  // no kernel randomness: nothing safe to go on with
        filled += static_cast<size_t>(n);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes * 2);
    for (unsigned char c : raw) hex.append({digits[c >> 4], digits[c & 15]});
    return hex;
}

bool is_loopback_host(std::string_view host) {
    std::string name = without_brackets(host);
    if (name == "localhost") return true;
    in_addr v4;
    if (::inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6;
    return ::inet_pton(AF_INET6, name.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::filesystem::path generated_token_path() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (config && *config == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : "/tmp") / ".config";
    }
    return base / "cartulo" / "mcp-token";
}

std::expected<std::string, std::string> load_token(const std::optional<std::string>& token_file) {
    if (token_file) return read_token_file(*token_file);
    if (const char* env = std::getenv("CARTULO_MCP_TOKEN")) {
        std::string token(trim(env));
        if (token.empty()) return std::unexpected("CARTULO_MCP_TOKEN is set but empty");
        return token;
    }
    return generated_token();
}

bool tokens_equal(std::string_view presented, std::string_view expected) {
    if (expected.empty()) return false;
    unsigned char differ = presented.size() != expected.size();
    for (size_t i = 0; i < presented.size(); ++i)
        differ |= static_cast<unsigned char>(presented[i] ^ expected[i % expected.size()]);
    return differ == 0;
}

std::optional<Refusal> check_access(const AccessRules& rules, std::optional<std::string_view> host,
                                    std::optional<std::string_view> origin,
                                    std::optional<std::string_view> authorization) {
    auto named = host ? host_of_authority(*host) : std::nullopt;
    if (!named || (!is_loopback_name(*named) && *named != without_brackets(rules.bound_host)))
        return Refusal{403, "Forbidden: the Host header does not name this server"};
    if (origin && !origin_allowed(rules, *origin)) return Refusal{403, "Forbidden: the Origin is not allowed"};
    if (!rules.token) return std::nullopt;
    constexpr std::string_view scheme = "bearer ";
    std::string_view credentials = authorization.value_or("");
    if (credentials.size() < scheme.size() || lower(credentials.substr(0, scheme.size())) != scheme ||
        !tokens_equal(trim(credentials.substr(scheme.size())), *rules.token))
        return Refusal{401, "Unauthorized: a valid bearer token is required"};
    return std::nullopt;
}

}  // namespace cartulo::mcp
