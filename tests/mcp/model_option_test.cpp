// cartulo-mcp --model and --onnxruntime: the real program loads the embedding model at start-up
// and its search finds documents by meaning; a model that cannot be loaded stops start-up.
#include <gtest/gtest.h>

#include <sstream>

#include "cartulo/embeddings.h"
#include "handshake.h"
#include "process.h"
#include "temp_db.h"
#include "vault_fixture.h"
#include "vectors.h"

namespace cartulo {
namespace {

const std::string model_dir = CARTULO_EMBEDDING_TEST_DATA;

const std::string session =
    testing::handshake +
    R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"search_documents","arguments":{"query":"comet"}}})"
    "\n";

std::string last_line(const std::string& text) {
    std::istringstream in(text);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    return last;
}

class ModelOption : public ::testing::Test {
protected:
    // Answers to calls in flight are dropped when the input ends, so the input stays open
    // until the answer to the call (id 2) has been written, or ten seconds have passed.
    testing::ProcessResult start_and_search(std::vector<std::string> args) {
        args.insert(args.begin(), {CARTULO_MCP_BIN, "--db", v.path()});
        testing::ChildProcess server(args, {"HOME=/nonexistent-home"});
        server.send(session);
        return server.finish([](const std::string& out) { return out.find(R"("id":2)") == std::string::npos; },
                             std::chrono::seconds(10));
    }
    // For start-ups that fail before the session: the whole input at once.
    testing::ProcessResult start(std::vector<std::string> args, std::vector<std::string> env) {
        args.insert(args.begin(), {CARTULO_MCP_BIN, "--db", v.path()});
        env.push_back("HOME=/nonexistent-home");
        return testing::run_process(args, env, session);
    }
    testing::VaultFixture v;
};

TEST_F(ModelOption, LoadedModelLetsTheSearchFindDocumentsByMeaning) {
    v.exec("UPDATE vaults SET is_default = 1 WHERE vault_id = 'v1'");
    v.doc({"by-meaning", "scan.pdf"});
    auto loaded = load_model(model_dir, CARTULO_TEST_ONNXRUNTIME);
    ASSERT_TRUE(loaded) << loaded.error().message;
    auto vector = generate_embedding("comet");
    ASSERT_TRUE(vector);
    testing::add_chunk(v.db(), 1, "by-meaning", 2, "a bright tail in the night sky", *vector);

    auto without = start_and_search({});
    EXPECT_EQ(without.exit_status, 0) << without.err;
    EXPECT_EQ(without.err.find("Embedding model"), std::string::npos);
    EXPECT_NE(without.out.find("No results found."), std::string::npos) << without.out;

    auto with = start_and_search({"--model", model_dir, "--onnxruntime", CARTULO_TEST_ONNXRUNTIME});
    EXPECT_EQ(with.exit_status, 0) << with.err;
    EXPECT_NE(with.err.find("\nDefault vault: v1\nEmbedding model: " + model_dir + "\n"), std::string::npos) << with.err;
    EXPECT_NE(with.out.find("Found 1 results:\\n\\n- **scan.pdf** (application/pdf, 1234 bytes)\\n  ID: by-meaning | "
                            "Imported: t1\\n  Page: 2, Score: 1.00\\n  Snippet: a bright tail in the night sky\\n\\n"),
              std::string::npos)
        << with.out;
}

TEST_F(ModelOption, ModelThatCannotBeLoadedStopsStartUp) {
    struct Case { std::string name; std::vector<std::string> args, env; std::string error; int status = 1; };
    for (const auto& c : std::initializer_list<Case>{
             // A usage error, as a wrong --http is.
             {"no folder", {"--model"}, {}, "Error: --model needs the folder of model.onnx and tokenizer.json", 2},
             {"missing folder", {"--model", "/nonexistent"}, {},
              "Error: cannot load the embedding model: cannot read /nonexistent/tokenizer.json"},
             {"--onnxruntime names a missing library", {"--model", model_dir, "--onnxruntime", "/nonexistent/ort.so"}, {},
              "Error: cannot load the embedding model: cannot open ONNX Runtime library /nonexistent/ort.so: "},
             {"CARTULO_ONNXRUNTIME names one", {"--model", model_dir}, {"CARTULO_ONNXRUNTIME=/nonexistent/env.so"},
              "Error: cannot load the embedding model: cannot open ONNX Runtime library /nonexistent/env.so: "},
             {"the option wins over the variable", {"--model", model_dir, "--onnxruntime", "/nonexistent/ort.so"},
              {"CARTULO_ONNXRUNTIME=" CARTULO_TEST_ONNXRUNTIME},
              "Error: cannot load the embedding model: cannot open ONNX Runtime library /nonexistent/ort.so: "},
         }) {
        auto r = start(c.args, c.env);
        EXPECT_EQ(r.exit_status, c.status) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_TRUE(last_line(r.err).starts_with(c.error)) << c.name << ": " << r.err;
    }
}

// Named by neither the option nor the variable, the runtime is the copy in the private library
// folder beside the program (<program folder>/../lib/cartulo-tools), else whatever the
// system's library search finds; when neither has one, the error names all four places.
TEST_F(ModelOption, UnnamedRuntimeComesFromThePrivateFolderThenTheSystemSearch) {
    namespace fs = std::filesystem;
    testing::TempDir dir;
    // An installation without the runtime: the program and sqlite-vec beside it.
    const fs::path program = dir.path() / "bin" / "cartulo-mcp";
    const fs::path private_dir = dir.path() / "lib" / "cartulo-tools";
    fs::create_directories(program.parent_path());
    fs::create_directories(private_dir);
    fs::copy_file(CARTULO_MCP_BIN, program);
    fs::copy_file(fs::canonical(CARTULO_MCP_BIN).parent_path() / "../lib/cartulo-tools/vec0.so", private_dir / "vec0.so");
    const fs::path system_dir = dir.path() / "system";
    fs::create_directories(system_dir);
    fs::create_symlink(CARTULO_TEST_ONNXRUNTIME, system_dir / "libonnxruntime.so.1");
    auto run = [&](const fs::path& bin, std::vector<std::string> env) {
        env.push_back("HOME=/nonexistent-home");
        return testing::run_process({bin.string(), "--db", v.path(), "--model", model_dir}, env, "");
    };
    const std::string loaded = "\nEmbedding model: " + model_dir + "\n";

    auto nowhere = run(program, {});
    EXPECT_EQ(nowhere.exit_status, 1);
    const std::string private_copy = (private_dir / "libonnxruntime.so.1").string();
    EXPECT_EQ(last_line(nowhere.err),
              "Error: cannot load the embedding model: cannot find ONNX Runtime: no --onnxruntime option, no "
              "CARTULO_ONNXRUNTIME variable, no copy in the private library folder (" + private_copy +
                  ": cannot open shared object file: No such file or directory), none in the system's library "
                  "search (libonnxruntime.so.1: cannot open shared object file: No such file or directory)");

    auto from_system = run(program, {"LD_LIBRARY_PATH=" + system_dir.string()});
    EXPECT_EQ(from_system.exit_status, 1) << "the input ends before the handshake";
    EXPECT_NE(from_system.err.find(loaded), std::string::npos) << from_system.err;

    fs::create_symlink(CARTULO_TEST_ONNXRUNTIME, private_copy);
    auto from_private = run(program, {});
    EXPECT_NE(from_private.err.find(loaded), std::string::npos) << from_private.err;
}

}  // namespace
}  // namespace cartulo
