// The search_documents tool: its vault line on standard error and its exact answer texts.
#include <gtest/gtest.h>

#include "document_tools.h"
#include "handler_context.h"
#include "vault_fixture.h"

namespace cartulo::mcp {
namespace {

using testing::DocRow;

SearchDocumentsRequest request(std::string query, Nullable<int64_t> limit = {}, Nullable<std::string> vault = {}) {
    SearchDocumentsRequest r;
    r.query = std::move(query);
    r.limit = std::move(limit);
    r.vault_id = std::move(vault);
    return r;
}

class SearchTool : public ::testing::Test {
protected:
    // The answer, and checks the one vault line on standard error.
    std::string call(const SearchDocumentsRequest& req, std::string_view vault = "v1") {
        std::string answer;
        std::string err = testing::capture_stderr([&] { answer = search_documents(context(), req).text; });
        EXPECT_EQ(err, "[MCP] resolve_vault_id -> " + std::string(vault) + "\n");
        return answer;
    }
    testing::VaultFixture v;
    testing::HandlerContext context{v.path(), "v1"};
};

TEST_F(SearchTool, WritesOneEntryPerResultEachEndingWithAnEmptyLine) {
    v.doc({.doc_id = "d1", .filename = "comet.pdf", .title = "Comet notes", .status = 0, .favorite = true});
    v.doc({.doc_id = "d2", .filename = "scan.pdf"});
    v.page("d2", 3, "a comet\nin the sky");
    EXPECT_EQ(call(request("comet")),
              "Found 2 results:\n\n"
              "- **Comet notes** (application/pdf, 1234 bytes) [fav] [unreviewed]\n"
              "  ID: d1 | Imported: t1\n"
              "  Page: 0, Score: 2.00\n"
              "  Snippet: Comet notes\n\n"
              "- **scan.pdf** (application/pdf, 1234 bytes)\n"
              "  ID: d2 | Imported: t1\n"
              "  Page: 3, Score: 1.50\n"
              "  Snippet: a comet\nin the sky\n\n");
}

TEST_F(SearchTool, SettlesTheVaultAndTheLimit) {
    for (int i = 0; i < 25; ++i) v.doc({.doc_id = "d" + std::to_string(i), .filename = "file.pdf"});
    v.doc({.doc_id = "other", .filename = "file.pdf", .title = "Elsewhere", .vault_id = "v2"});

    EXPECT_TRUE(call(request("file")).starts_with("Found 20 results:\n\n"));
    EXPECT_TRUE(call(request("file", int64_t{-1})).starts_with("Found 25 results:\n\n"));
    EXPECT_EQ(call(request("file", int64_t{0})), "No results found.");
    EXPECT_EQ(call(request("nothing")), "No results found.");
    EXPECT_TRUE(call(request("file", {}, std::string("v2")), "v2")
                    .starts_with("Found 1 results:\n\n- **Elsewhere**"));
    EXPECT_EQ(call(request("file", {}, std::string("v3")), "v3"), "No results found.");
}

TEST_F(SearchTool, StoreFailureIsTheAnswerText) {
    v.exec("DROP TABLE contacts");
    EXPECT_EQ(call(request("x")), "Error: no such table: contacts");
}

}  // namespace
}  // namespace cartulo::mcp
