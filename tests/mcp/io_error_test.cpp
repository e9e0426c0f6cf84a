// Reads, writes and syncs that fail at every point of a sequence of tool calls: the server's
// handler path runs in this process over a database opened through a VFS that fails the n-th
// operation of one kind, for every n the sequence reaches. Every call must answer (a failure
// as its "Error: " text), the server must go on serving once the fault is gone, what it
// acknowledged must be stored, and the file must pass both integrity checks.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <set>

#include "cartulo/db.h"
#include "fault_support.h"
#include "faulty_vfs.h"
#include "dispatch.h"
#include "temp_db.h"

namespace cartulo {
namespace {

namespace fs = std::filesystem;
using mcp::CartuloServer;
using nlohmann::json;
using testing::FaultyVfs;
using testing::FileOp;
using testing::query_file;

struct Step {
    const char* tool;
    json arguments;
    const char* success;  // the start of the answer when it worked
    // For a write: a query and its value once the write took effect, and before.
    const char* check = nullptr;
    const char* done = nullptr;
    const char* not_done = nullptr;
    // For a read: what its answer holds when it worked, every section of it; a failing read
    // must be said, never answered with less.
    std::vector<const char*> holds = {};
};

const std::vector<Step>& steps() {
    static const std::vector<Step> list = {
        {"list_documents", json::object(), "Found 5 documents"},
        {"create_tag", {{"name", "urgent"}}, "Tag 'urgent' created", "SELECT COUNT(*) FROM tags WHERE name = 'urgent'",
         "1", "0"},
        {"get_document", {{"doc_id", "doc-4"}}, "# doc-4.pdf", nullptr, nullptr, nullptr,
         {"**Tags**: tax", "**Contacts**:\n- Energy Co", "--- Page 1 ---", "--- Page 2 ---"}},
        {"update_document", {{"doc_id", "doc-1"}, {"title", "Energy bill"}}, "Document doc-1 updated.",
         "SELECT IFNULL(title, '-') FROM documents WHERE doc_id = 'doc-1'", "Energy bill", "-"},
        {"search_documents", {{"query", "electricity"}}, "Found 5 results"},
        {"add_tag_to_document", {{"doc_id", "doc-2"}, {"tag_id", "tag-2"}}, "Tag tag-2 added",
         "SELECT COUNT(*) FROM document_tags WHERE doc_id = 'doc-2' AND tag_id = 'tag-2'", "1", "0"},
        // Two statements in one transaction: all or nothing.
        {"delete_tag", {{"tag_id", "tag-1"}}, "Tag tag-1 deleted.",
         "SELECT (SELECT COUNT(*) FROM tags WHERE tag_id = 'tag-1') || '/' || "
         "(SELECT COUNT(*) FROM document_tags WHERE tag_id = 'tag-1')",
         "0/0", "1/5"},
        {"move_document_to_vault", {{"doc_id", "doc-3"}, {"target_vault_id", "archive"}}, "Document doc-3 moved",
         "SELECT vault_id FROM documents WHERE doc_id = 'doc-3'", "archive", "main"},
        {"list_tags", json::object(), ""},
    };
    return list;
}

std::string call(CartuloServer& server, const std::string& tool, const json& arguments) {
    auto text = mcp::call_tool(server, {{"name", tool}, {"arguments", arguments}});
    return text ? text->text : "call failed: " + text.error().message;
}

class IoErrors : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        FaultyVfs::install();
        template_db_ = new testing::TempDir;
        testing::write_vault(template_db_->path() / "vault.db");
    }
    static void TearDownTestSuite() { delete template_db_; }

    // Runs the steps on a fresh copy of the vault with the n-th `op` failing with `code`;
    // returns how many operations of that kind the run counted, and whether the failure came.
    std::pair<int, bool> run(FileOp op, int n, int code, const std::string& label,
                             std::set<std::string>* errors = nullptr) {
        testing::TempDir dir;
        auto path = (dir.path() / "cartulo.db").string();
        fs::copy_file(template_db_->path() / "vault.db", path);
        std::vector<std::string> answers;
        int counted = 0;
        bool fired = false;
        {
            auto db = init_db("file:" + path + "?vfs=faulty");
            if (!db) {
                ADD_FAILURE() << label << ": " << db.error().message;
                return {0, false};
            }
            CartuloServer server(std::move(*db), "main");
            FaultyVfs::arm(op, n, code);
            testing::capture_stderr([&] {
                for (const Step& s : steps()) answers.push_back(call(server, s.tool, s.arguments));
            });
            counted = FaultyVfs::count();
            fired = FaultyVfs::fired();
            FaultyVfs::disarm();
            // The fault has passed: the server serves as before, reads and writes alike.
            EXPECT_EQ(call(server, "update_tag", {{"tag_id", "tag-2"}, {"name", "home"}}), "Tag tag-2 updated.")
                << label;
            auto listed = call(server, "list_documents", json::object());
            EXPECT_TRUE(listed.starts_with("Found ")) << label << ": " << listed;
        }
        for (size_t i = 0; i < steps().size(); ++i) {
            const Step& s = steps()[i];
            const std::string& answer = answers[i];
            bool worked = answer.starts_with(s.success);
            if (errors && answer.starts_with("Error")) errors->insert(s.tool + (": " + answer));
            if (worked) {
                for (const char* part : s.holds)
                    EXPECT_NE(answer.find(part), std::string::npos) << label << " " << s.tool << ": " << answer;
            }
            // A failure is the tool's own error text, never a protocol error.
            if (!worked) {
                EXPECT_TRUE(answer.starts_with("Error: ") && answer.size() > 7) << label << " " << s.tool << ": "
                                                                                 << answer;
            }
            if (s.check) {
                EXPECT_EQ(query_file(path, s.check), worked ? s.done : s.not_done)
                    << label << " " << s.tool << " answered: " << answer;
            }
        }
        testing::expect_intact(path, label);
        return {counted, fired};
    }

    static testing::TempDir* template_db_;
};

testing::TempDir* IoErrors::template_db_ = nullptr;

TEST_F(IoErrors, EveryFailingOperationIsAnAnswerAndLeavesTheFileIntact) {
    struct Case {
        const char* name;
        FileOp op;
        int code;
    };
    for (auto [name, op, code] : std::initializer_list<Case>{{"read", FileOp::read, SQLITE_IOERR_READ},
                                                             {"write", FileOp::write, SQLITE_IOERR_WRITE},
                                                             {"write, disk full", FileOp::write, SQLITE_FULL},
                                                             {"sync", FileOp::sync, SQLITE_IOERR_FSYNC}}) {
        int total = run(op, 0, code, std::string(name) + " counted").first;
        EXPECT_GT(total, 0) << name;
        std::set<std::string> errors;
        for (int n = 1; n <= total && !HasFatalFailure(); ++n) {
            auto label = std::string(name) + " #" + std::to_string(n) + " of " + std::to_string(total);
            auto [counted, fired] = run(op, n, code, label, &errors);
            EXPECT_TRUE(fired) << label << ": counted only " << counted;
        }
        std::cerr << name << ": failed each of " << total << " operations in turn; the answers that said so:\n";
        for (const std::string& e : errors) std::cerr << "  " << e << "\n";
    }
}

}  // namespace
}  // namespace cartulo
