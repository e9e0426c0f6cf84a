// cartulo-mcp start-up: find the database, migrate it, settle the default vault, then serve
// one MCP session on standard input and output.
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "cartulo/build_config.h"
#include "cartulo/db.h"
#include "cartulo/embeddings.h"
#include "cartulo/store.h"
#include "cartulo/vault.h"
#include "http_transport.h"
#include "session.h"

namespace {

// The desktop application's database, under HOME.
std::string default_db_path() {
    const char* home = std::getenv("HOME");
    std::filesystem::path base = home ? home : "/tmp";
    base = base / "Library" / "Application Support" / "com.tallowmere.cartulo";
    return (cartulo::get_vault_path(base) / "cartulo.db").string();
}

// The options, in the order --help lists them: the usage line, the options section and the
// parsing below all come from here (scripts/run.sh mirrors which of them take a value).
struct CommandOption {
    std::string_view name;
    std::string_view value;  // what follows the option, as --help names it; empty for none
    std::vector<std::string> help;  // lines
};

const std::vector<CommandOption>& command_options() {
    static const std::vector<CommandOption> options = {
        {"--db", "<path>", {"the database file (never created by the server); default:", default_db_path()}},
        {"--vault", "<vault id>",
         {"the vault used when a request names none; default: the vault",
          "marked default in the database, else \"default\""}},
        {"--model", "<folder>",
         {"load the sentence-embedding model in <folder> (model.onnx and",
          "tokenizer.json), so that the search also finds documents by meaning"}},
        {"--onnxruntime", "<library>", {"the ONNX Runtime library that --model uses"}},
        {"--http", "[HOST:]PORT",
         {"serve MCP over HTTP at http://HOST:PORT/mcp instead, until stopped; HOST",
          "defaults to 127.0.0.1 ([::1] for IPv6), PORT 0 takes any free port; every",
          "request needs Authorization: Bearer <token>"}},
        {"--token-file", "<path>",
         {"the HTTP token, the first line of <path>; default: CARTULO_MCP_TOKEN, else",
          "the file made on first start, " + cartulo::mcp::generated_token_path().string()}},
        {"--allow-origin", "<origin>",
         {"also accept HTTP requests from web pages of <origin> (such as",
          "https://example.org); pages of this machine are accepted"}},
        {"--no-auth", "", {"ask for no HTTP token; only with a loopback HOST"}},
        {"--help", "", {"print this text and exit"}},
        {"--version", "", {"print the version and exit"}},
    };
    return options;
}

bool takes_value(std::string_view arg) {
    for (const CommandOption& option : command_options())
        if (option.name == arg) return !option.value.empty();
    return false;
}

struct Option {
    bool present = false;
    std::optional<std::string> value;  // absent when the option is the last argument
};

// The first argument equal to `name`, program name included; the next one is its value
// whatever it looks like.
Option find_option(std::span<char*> args, std::string_view name) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != name) continue;
        if (i + 1 < args.size()) return {true, std::string(args[i + 1])};
        return {true, std::nullopt};
    }
    return {};
}

std::string resolve_db_path(std::span<char*> args) {
    if (auto db = find_option(args, "--db"); db.value) return *db.value;
    return default_db_path();
}

// "--help" or "--version", whichever comes first, not counting the values of the other options
// ("--db --help" still names a database); empty when there is neither.
std::string_view info_request(std::span<char*> args) {
    for (size_t i = 1; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg == "--help" || arg == "--version") return arg;
        if (takes_value(arg)) ++i;
    }
    return {};
}

void print_help() {
    const std::string lib_dir(cartulo::private_library_dir), doc_dir(cartulo::doc_dir);
    // Usage names the options that take a value; the list gives every option, its help in a
    // column of its own.
    std::string usage = "Usage: cartulo-mcp", options;
    constexpr size_t help_column = 27;
    for (const CommandOption& option : command_options()) {
        std::string head = "  " + std::string(option.name);
        if (!option.value.empty()) {
            head += " " + std::string(option.value);
            usage += " [" + head.substr(2) + "]";
        }
        head.resize(std::max(head.size() + 2, help_column), ' ');
        for (const std::string& line : option.help) {
            options += head + line + "\n";
            head.assign(help_column, ' ');
        }
    }
    const std::string text =
        usage + "\n"
        "\n"
        "A Model Context Protocol server for a Cartulo document vault, on standard input and output.\n"
        "An AI assistant host starts it as a child process; start-up lines go to standard error.\n"
        "\n"
        "Options:\n" + options +
        "Other arguments are ignored.\n"
        "\n"
        "Environment:\n"
        "  HOME                 the base of the default database location\n"
        "  CARTULO_MCP_TOKEN    the HTTP token when --token-file is not given\n"
        "  XDG_CONFIG_HOME      where the made token is kept (cartulo/mcp-token; default ~/.config)\n"
        "  CARTULO_ONNXRUNTIME  the ONNX Runtime library when --onnxruntime is not given; without\n"
        "                       either, the copy in " + lib_dir + "/ of the installation, else the\n"
        "                       system's " + std::string(cartulo::onnxruntime_library_name) + "\n"
        "\n"
        "Documentation: README.md in " + doc_dir + "/ of the installation (/usr/" + doc_dir + "/\n"
        "for the Debian package), or at the top of the source tree.\n";
    std::fputs(text.c_str(), stdout);
}

// Every value of a repeatable option.
std::vector<std::string> option_values(std::span<char*> args, std::string_view name) {
    std::vector<std::string> values;
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) values.emplace_back(args[++i]);
    return values;
}

struct HttpSetup {
    cartulo::mcp::ListenAddress address;
    cartulo::mcp::AccessRules access;
};

// Beyond the desktop application's options: MCP over HTTP instead of standard input and
// output. Nothing without --http; the words of a usage error otherwise.
std::expected<std::optional<HttpSetup>, std::string> http_setup(std::span<char*> args) {
    auto http = find_option(args, "--http");
    if (!http.present) return std::nullopt;
    if (!http.value) return std::unexpected("--http needs [HOST:]PORT");
    auto address = cartulo::mcp::parse_listen_address(*http.value);
    if (!address) return std::unexpected("--http: " + address.error());
    HttpSetup setup{*address, {.token = std::nullopt, .bound_host = address->host, .allowed_origins = option_values(args, "--allow-origin")}};
    const bool loopback = cartulo::mcp::is_loopback_host(address->host);
    if (find_option(args, "--no-auth").present) {
        if (!loopback)
            return std::unexpected("--no-auth is accepted only with a loopback address (127.0.0.1, [::1] or "
                                   "localhost): anyone who can reach " + address->host + " could use the vault");
        std::fputs("HTTP: --no-auth: no token is asked for; every program of this machine can use the vault\n",
                   stderr);
    } else {
        auto token = cartulo::mcp::load_token(find_option(args, "--token-file").value);
        if (!token) return std::unexpected(token.error());
        setup.access.token = std::move(*token);
    }
    if (!loopback)
        std::fprintf(stderr,
                     "HTTP: serving on %s, which other machines may reach; the token and the documents travel "
                     "in the clear: TLS belongs in a reverse proxy in front of this server\n",
                     address->host.c_str());
    return setup;
}

// Several clients over HTTP read side by side on connections of their own, one a core (at
// least two, at most four: each may cache 16 MiB of pages); writes keep the one connection
// that migrated the file. A reader that cannot be opened leaves its reads to the others.
std::vector<cartulo::Store> open_readers(const std::string& path) {
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
    std::vector<cartulo::Store> readers;
    for (unsigned i = 0; i < count; ++i) {
        auto reader = cartulo::open_reader(path);
        if (!reader) {
            std::fprintf(stderr, "Warning: no read connection: %s\n", reader.error().message.c_str());
            break;
        }
        readers.emplace_back(std::move(*reader));
    }
    return readers;
}

int run(std::span<char*> args) {
    // The options are settled first: a wrong one is a usage error, exit status 2.
    auto http = http_setup(args);
    if (!http) {
        std::fprintf(stderr, "Error: %s\n", http.error().c_str());
        return 2;
    }
    auto model = find_option(args, "--model");
    if (model.present && !model.value) {
        std::fprintf(stderr, "Error: --model needs the folder of model.onnx and tokenizer.json\n");
        return 2;
    }
    std::string path = resolve_db_path(args);
    std::fprintf(stderr, "Cartulo MCP server starting...\nDatabase: %s\n", path.c_str());

    // Never create the database: a missing one means the desktop application never ran here.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr,
                     "Error: database not found at %s\n"
                     "Hint: start the Cartulo app first, or use --db <path> to specify the database location.\n",
                     path.c_str());
        return 1;
    }

    auto db = cartulo::open_vault(path);
    if (!db) {
        std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(db.error().step.size()), db.error().step.data(),
                     db.error().error.message.c_str());
        return 1;
    }

    auto vault_option = find_option(args, "--vault");
    // Without the option: the vault marked default, or "default" when there is none or the query fails.
    std::string vault = vault_option.present ? vault_option.value.value_or("default")
                                             : cartulo::default_vault_id(*db).value_or("default");
    std::fprintf(stderr, "Default vault: %s\n", vault.c_str());

    // Beyond the desktop application's options: an embedding model, so that the search also
    // finds documents by meaning.
    if (model.present) {
        auto runtime = find_option(args, "--onnxruntime").value.value_or("");
        if (auto loaded = cartulo::load_model(*model.value, runtime); !loaded) {
            std::fprintf(stderr, "Error: cannot load the embedding model: %s\n", loaded.error().message.c_str());
            return 1;
        }
        std::fprintf(stderr, "Embedding model: %s\n", model.value->c_str());
    }

    if (*http) {
        cartulo::mcp::CartuloServer server(cartulo::Store(std::move(*db)), std::move(vault),
                                           cartulo::mcp::catalogue(), open_readers(path));
        return cartulo::mcp::serve_http(server, (*http)->address, std::move((*http)->access));
    }
    cartulo::mcp::CartuloServer server(std::move(*db), std::move(vault));
    // A host that goes away loses the answers in flight; the session goes on until its input ends.
    std::signal(SIGPIPE, SIG_IGN);
    return cartulo::mcp::serve_stdio(server);
}

// A listing answer allocates a few hundred kilobytes and frees them at once. With glibc's
// defaults each worker's arena hands that memory back to the kernel after every call and faults
// it in again on the next, which doubled the cost of a large answer. Fixed thresholds keep up to
// a few megabytes per arena for reuse. glibc makes up to eight arenas a processor core, one for
// each thread that finds the others taken, so what they keep would grow with the machine (64
// HTTP threads on 15 cores held 66 MB). At most 32 bound it on any machine (46 MB there) and
// keep the 64 threads' throughput; machines of fewer than four cores keep glibc's fewer.
// Other C libraries (macOS's among them) have no such switches and keep their own defaults.
void keep_freed_memory_for_reuse() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 4 << 20);
    mallopt(M_ARENA_MAX, static_cast<int>(std::min(32u, 8 * std::max(1u, std::thread::hardware_concurrency()))));
#endif
}

}  // namespace

int main(int argc, char** argv) {
    std::span<char*> args(argv, static_cast<size_t>(argc));
    // Answered before anything is opened.
    if (auto request = info_request(args); request == "--help") {
        print_help();
        return 0;
    } else if (request == "--version") {
        std::printf("cartulo-mcp %.*s\n", static_cast<int>(cartulo::version.size()), cartulo::version.data());
        return 0;
    }
    keep_freed_memory_for_reuse();
    return run(args);
}
