// cartulo-mcp start-up as a black box: the real program with a controlled HOME and
// command line, checked by its standard error lines, standard output and exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "cartulo/build_config.h"
#include "handshake.h"
#include "process.h"
#include "temp_db.h"

namespace cartulo {
namespace {

namespace fs = std::filesystem;
using testing::run_process;
using testing::TempDb;
using testing::TempDir;

const std::string kHint =
    "Hint: start the Cartulo app first, or use --db <path> to specify the database location.";

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The lines up to and including "Default vault: ...", without migration progress.
std::vector<std::string> startup_lines(const std::string& err) {
    std::vector<std::string> out;
    for (const std::string& line : lines(err)) {
        if (line.starts_with("Running migration ")) continue;
        out.push_back(line);
        if (line.starts_with("Default vault: ")) break;
    }
    return out;
}

testing::ProcessResult start(std::vector<std::string> args, const std::vector<std::string>& env,
                             const std::string& input = testing::handshake) {
    args.insert(args.begin(), CARTULO_MCP_BIN);
    return run_process(args, env, input);
}

std::string default_db_under(const fs::path& home) {
    return (home / "Library/Application Support/com.tallowmere.cartulo/vaults/default/cartulo.db").string();
}

// --help and --version are answered wherever they stand, except as another option's value, and
// open nothing: HOME names no database here. Every other argument is ignored, -h included.
TEST(Startup, HelpAndVersionOpenNothing) {
    const std::string home = "/nonexistent-home";
    enum Answer { help, version, none };
    struct Case { std::vector<std::string> args; Answer answer; };
    for (const auto& c : std::initializer_list<Case>{
             {{"--version"}, version},
             {{"--db", "/nonexistent.db", "--version", "--help"}, version},
             {{"--help"}, help},
             {{"--vault", "v1", "--help"}, help},
             {{"--db", "--version"}, none},
             {{"--vault", "--help"}, none},
             {{"-h"}, none},
         }) {
        auto r = start(c.args, {"HOME=" + home}, "");
        const std::string name = ::testing::PrintToString(c.args);
        if (c.answer == none) {
            EXPECT_EQ(r.exit_status, 1) << name;
            EXPECT_EQ(r.out, "") << name;
            EXPECT_NE(r.err.find("Error: database not found at "), std::string::npos) << name << r.err;
            continue;
        }
        EXPECT_EQ(r.exit_status, 0) << name;
        EXPECT_EQ(r.err, "") << name;
        if (c.answer == version) {
            EXPECT_EQ(r.out, "cartulo-mcp " + std::string(cartulo::version) + "\n") << name;
        } else {
            EXPECT_TRUE(r.out.starts_with("Usage: cartulo-mcp [--db <path>]")) << name << r.out;
            EXPECT_NE(r.out.find("  " + default_db_under(home) + "\n"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("CARTULO_ONNXRUNTIME"), std::string::npos) << r.out;
        }
    }
}

// scripts/run.sh decides whether a database is named by skipping the values of the options
// that take one; those are the options the usage line of --help shows with a value.
TEST(Startup, RunScriptSkipsTheValuesOfTheOptionsThatTakeOne) {
    auto r = start({"--help"}, {}, "");
    const std::string usage = lines(r.out).at(0);
    std::set<std::string> in_usage;
    for (size_t at = usage.find("[--"); at != std::string::npos; at = usage.find("[--", at + 1))
        in_usage.insert(usage.substr(at + 1, usage.find(' ', at) - at - 1));

    std::ifstream script(std::string(CARTULO_SOURCE_DIR) + "/scripts/run.sh");
    std::stringstream text;
    text << script.rdbuf();
    // The case patterns of the loop that reads the arguments: "    --db) ..." and "    --vault | --model ...) ;;".
    std::set<std::string> in_script;
    for (const std::string& line : lines(text.str())) {
        if (!line.starts_with("    --")) continue;
        std::istringstream patterns(line.substr(0, line.find(')')));
        for (std::string word; patterns >> word;)
            if (word != "|") in_script.insert(word);
    }
    EXPECT_EQ(in_script, in_usage);
}

// The demo vault program of scripts/run.sh: its usage on --help, and status 2 with a message for
// arguments that do not fit it, with nothing written.
TEST(DemoVault, AnswersHelpAndRefusesBadArguments) {
    TempDir dir;
    const std::string db = (dir.path() / "demo" / "cartulo.db").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out_start, err_part;
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: cartulo-demo-vault <new database>", ""},
        {{db, "--help"}, 0, "Usage: cartulo-demo-vault <new database>", ""},
        {{}, 2, "", "no database named"},
        {{"--bogus"}, 2, "", "unknown option --bogus"},
        {{db, "-v"}, 2, "", "unknown option -v"},
        {{db, "no-equals-sign"}, 2, "", "expected <doc_id>=<cartulo-ocr result file>, got no-equals-sign"},
        {{db, "=file.json"}, 2, "", "got =file.json"},
        {{db, "doc="}, 2, "", "got doc="},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), CARTULO_DEMO_VAULT_BIN);
        auto r = run_process(args, {}, "");
        const std::string name = ::testing::PrintToString(c.args);
        EXPECT_EQ(r.exit_status, c.status) << name << r.err;
        EXPECT_TRUE(r.out.starts_with(c.out_start)) << name << r.out;
        EXPECT_NE(r.err.find(c.err_part), std::string::npos) << name << r.err;
        if (c.status == 2) {
            EXPECT_NE(r.err.find("Usage: cartulo-demo-vault"), std::string::npos) << name;
        }
        EXPECT_FALSE(fs::exists(db)) << name;
    }
    auto made = run_process({CARTULO_DEMO_VAULT_BIN, db}, {}, "");
    EXPECT_EQ(made.exit_status, 0) << made.err;
    EXPECT_TRUE(fs::exists(db));
}

TEST(Startup, DefaultLocationUnderHome) {
    TempDir home;
    auto path = default_db_under(home.path());
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path).close();  // an empty file is a database still to be migrated

    auto r = start({}, {"HOME=" + home.path().string()});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(startup_lines(r.err), (std::vector<std::string>{"Cartulo MCP server starting...", "Database: " + path,
                                                              "Default vault: default"}));
    // Migration lines come between the database and the vault lines.
    auto all = lines(r.err);
    ASSERT_GE(all.size(), 25u);
    EXPECT_EQ(all[2], "Running migration 1: initial schema");
    EXPECT_EQ(all[23], "Running migration 22: ai corrections table for few-shot prompt learning");
    EXPECT_EQ(all[24], "Default vault: default");
}

TEST(Startup, MissingDatabaseIsNeverCreated) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> args, env;
        std::string expected_path;
    };
    auto missing = (dir.path() / "x.db").string();
    const Case cases[] = {
        {"--db names a missing file", {"--db", missing}, {"HOME=/nonexistent-home"}, missing},
        {"HOME unset falls back to /tmp", {}, {}, default_db_under("/tmp")},
        {"--db as last argument uses the default", {"--db"}, {"HOME=" + dir.path().string()},
         default_db_under(dir.path())},
        {"--db=value is not the option", {"--db=" + missing}, {"HOME=" + dir.path().string()},
         default_db_under(dir.path())},
        {"the value after --db is taken whatever it is", {"--db", "--vault", "v1"}, {"HOME=/h"}, "--vault"},
    };
    for (const Case& c : cases) {
        if (fs::exists(c.expected_path)) GTEST_SKIP() << c.expected_path << " exists on this machine";
        auto r = start(c.args, c.env);
        EXPECT_EQ(r.exit_status, 1) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(lines(r.err), (std::vector<std::string>{"Cartulo MCP server starting...",
                                                           "Database: " + c.expected_path,
                                                           "Error: database not found at " + c.expected_path,
                                                           kHint}))
            << c.name;
        EXPECT_FALSE(fs::exists(c.expected_path)) << c.name;
    }
}

TEST(Startup, DefaultVaultChoice) {
    TempDb t;
    t.exec("INSERT INTO vaults (vault_id, name, created_at, is_default) VALUES "
           "('personal', 'Personal', 't', 0), ('work', 'Work', 't', 1);");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string vault;
    };
    const Case cases[] = {
        {"the vault marked default", {"--db", t.path()}, "work"},
        {"--vault wins, unchecked", {"--db", t.path(), "--vault", "nowhere"}, "nowhere"},
        {"options in either order", {"--vault", "personal", "--db", t.path()}, "personal"},
        {"--vault as last argument", {"--db", t.path(), "--vault"}, "default"},
        {"other arguments ignored", {"serve", "--verbose", "--db", t.path(), "-x"}, "work"},
        {"first occurrence wins", {"--vault", "a", "--db", t.path(), "--vault", "b"}, "a"},
    };
    for (const Case& c : cases) {
        auto r = start(c.args, {"HOME=/nonexistent-home"});
        EXPECT_EQ(r.exit_status, 0) << c.name << "\n" << r.err;
        EXPECT_EQ(startup_lines(r.err), (std::vector<std::string>{"Cartulo MCP server starting...",
                                                                  "Database: " + t.path(),
                                                                  "Default vault: " + c.vault}))
            << c.name;
    }

    // No vault marked default, or a NULL id: the literal "default"; two marked: either one.
    t.exec("UPDATE vaults SET is_default = 0;");
    EXPECT_EQ(startup_lines(start({"--db", t.path()}, {}).err).back(), "Default vault: default");
    t.exec("UPDATE vaults SET is_default = 1;");
    auto both = startup_lines(start({"--db", t.path()}, {}).err).back();
    EXPECT_TRUE(both == "Default vault: personal" || both == "Default vault: work") << both;
}

TEST(Startup, DatabaseThatCannotBeOpened) {
    TempDir dir;
    auto corrupt = (dir.path() / "corrupt.db").string();
    std::ofstream(corrupt) << std::string(4096, 'x');
    struct Case {
        const char* name;
        std::string path, message;
    };
    const Case cases[] = {
        {"a directory passes the existence check and fails to open", dir.path().string(),
         "failed to initialize database: unable to open database file"},
        {"not a database", corrupt, "failed to initialize database: file is not a database"},
    };
    for (const Case& c : cases) {
        auto r = start({"--db", c.path}, {});
        EXPECT_NE(r.exit_status, 0) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        auto all = lines(r.err);
        ASSERT_FALSE(all.empty()) << c.name;
        EXPECT_EQ(all.back(), c.message) << c.name;
    }
}

}  // namespace
}  // namespace cartulo
