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
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "cartulo/build_config.h"
#include "cartulo/embeddings.h"
#include "cartulo/vault.h"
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
struct OptionSpec {
    std::string_view name;
    std::string_view value;  // what follows the option, as --help names it; empty for none
    std::vector<std::string> help;  // lines
};

const std::vector<OptionSpec>& option_specs() {
    static const std::vector<OptionSpec> specs = {
        {"--db", "<path>", {"the database file (never created by the server); default:", default_db_path()}},
        {"--vault", "<vault id>",
         {"the vault used when a request names none; default: the vault",
          "marked default in the database, else \"default\""}},
        {"--model", "<folder>",
         {"load the sentence-embedding model in <folder> (model.onnx and",
          "tokenizer.json), so that the search also finds documents by meaning"}},
        {"--onnxruntime", "<library>", {"the ONNX Runtime library that --model uses"}},
        {"--help", "", {"print this text and exit"}},
        {"--version", "", {"print the version and exit"}},
    };
    return specs;
}

bool takes_value(std::string_view arg) {
    for (const OptionSpec& spec : option_specs())
        if (spec.name == arg) return !spec.value.empty();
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
    for (const OptionSpec& spec : option_specs()) {
        std::string head = "  " + std::string(spec.name);
        if (!spec.value.empty()) {
            head += " " + std::string(spec.value);
            usage += " [" + head.substr(2) + "]";
        }
        head.resize(std::max(head.size() + 2, help_column), ' ');
        for (const std::string& line : spec.help) {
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
        "  CARTULO_ONNXRUNTIME  the ONNX Runtime library when --onnxruntime is not given; without\n"
        "                       either, the copy in " + lib_dir + "/ of the installation, else the\n"
        "                       system's " + std::string(cartulo::onnxruntime_library_name) + "\n"
        "\n"
        "Documentation: README.md in " + doc_dir + "/ of the installation (/usr/" + doc_dir + "/\n"
        "for the Debian package), or at the top of the source tree.\n";
    std::fputs(text.c_str(), stdout);
}

int run(std::span<char*> args) {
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
    if (auto model = find_option(args, "--model"); model.present) {
        if (!model.value) {
            std::fprintf(stderr, "Error: --model needs the folder of model.onnx and tokenizer.json\n");
            return 1;
        }
        auto runtime = find_option(args, "--onnxruntime").value.value_or("");
        if (auto loaded = cartulo::load_model(*model.value, runtime); !loaded) {
            std::fprintf(stderr, "Error: cannot load the embedding model: %s\n", loaded.error().message.c_str());
            return 1;
        }
        std::fprintf(stderr, "Embedding model: %s\n", model.value->c_str());
    }

    cartulo::mcp::CartuloServer server(std::move(*db), std::move(vault));
    // A host that goes away loses the answers in flight; the session goes on until its input ends.
    std::signal(SIGPIPE, SIG_IGN);
    return cartulo::mcp::serve_stdio(server);
}

// A listing answer allocates a few hundred kilobytes and frees them at once. With glibc's
// defaults each worker's arena hands that memory back to the kernel after every call and faults
// it in again on the next, which doubled the cost of a large answer. Fixed thresholds keep up to
// a few megabytes per arena for reuse. Other C libraries (macOS's among them) have no such
// switches and keep their own defaults.
void keep_freed_memory_for_reuse() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 4 << 20);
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
