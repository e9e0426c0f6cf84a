// Paging and the answer budget, as a client reaches them: arguments decoded by the catalogue,
// answers compared by their headings, entries and continuation lines.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "document_row.h"
#include "paging.h"
#include "dispatch.h"
#include "temp_db.h"

namespace cartulo::mcp {
namespace {

using nlohmann::json;

// Vault v1: documents d001..d105 imported in that order, the first 30 named "invoice ...";
// tags a..e; document d001 has pages 1-3, the image d002 page 0.
class Paging : public ::testing::Test {
protected:
    Paging() {
        std::string sql = "INSERT INTO vaults (vault_id, name, created_at) VALUES ('v1', 'One', 't');\n";
        for (int i = 1; i <= 105; ++i) {
            char id[8];
            std::snprintf(id, sizeof id, "d%03d", i);
            sql += testing::insert_sql({{.doc_id = id,
                                         .filename = (i <= 30 ? "invoice " : "letter ") + std::string(id) + ".pdf",
                                         .relative_path = "x",
                                         .content_type = i == 2 ? "image/png" : "application/pdf",
                                         .imported_at = "2024-01-01T00:00:" + std::to_string(1000 + i)}}) +
                   "\n";
        }
        for (char c = 'a'; c <= 'e'; ++c)
            sql += std::string("INSERT INTO tags (tag_id, name) VALUES ('t") + c + "', '" + c + "');\n";
        sql += "INSERT INTO document_pages (doc_id, page_number, ocr_text, extracted_at) VALUES "
               "('d001', 1, 'one', 't'), ('d001', 2, 'two', 't'), ('d001', 3, 'three', 't'), ('d002', 0, 'pic', 't');\n";
        t.exec(sql);
    }

    std::string call(std::string_view tool, std::string_view arguments = "{}") {
        auto answer = run_tool(server, *server.find_tool(tool), json::parse(arguments));
        return answer ? answer->text : "decoding failed: " + answer.error();
    }

    testing::TempDb t;
    CartuloServer server{testing::open_vault_quietly(t.path()), "v1"};
};

std::string ending(const std::string& text) {
    auto at = text.rfind("More follow");
    return at == std::string::npos ? "" : text.substr(at);
}

std::vector<std::string> tag_names(const std::string& text) {
    std::vector<std::string> names;
    for (size_t at = 0; (at = text.find("- **", at)) != std::string::npos; at += 4)
        names.push_back(text.substr(at + 4, text.find("**", at + 4) - at - 4));
    return names;
}

TEST_F(Paging, TaxonomyListsSkipLimitAndSayWhenMoreFollow) {
    struct Case { std::string arguments, heading, names, ending; };
    for (const auto& c : std::initializer_list<Case>{
             {"{}", "5 tags:\n", "abcde", ""},
             {R"({"offset":null,"limit":null})", "5 tags:\n", "abcde", ""},
             {R"({"limit":2})", "2 tags:\n", "ab", "More follow: call list_tags with offset 2."},
             {R"({"offset":2,"limit":2})", "2 tags:\n", "cd", "More follow: call list_tags with offset 4."},
             {R"({"offset":4,"limit":2})", "1 tags:\n", "e", ""},
             {R"({"offset":3})", "2 tags:\n", "de", ""},
             {R"({"offset":-3,"limit":0})", "1 tags:\n", "a", "More follow: call list_tags with offset 1."},
             {R"({"offset":5})", "No tags found.", "", ""},
         }) {
        std::string answer = call("list_tags", c.arguments);
        EXPECT_TRUE(answer.starts_with(c.heading)) << c.arguments << "\n" << answer;
        std::string names;
        for (const auto& n : tag_names(answer)) names += n;
        EXPECT_EQ(names, c.names) << c.arguments;
        EXPECT_EQ(ending(answer), c.ending) << c.arguments;
        if (!c.ending.empty()) {
            EXPECT_TRUE(answer.ends_with("\n\n" + c.ending)) << c.arguments;
        }
    }
    EXPECT_EQ(call("list_contacts", R"({"limit":3})"), "No contacts found.");
    EXPECT_EQ(call("list_categories", R"({"offset":1})"), "No categories found.");
}

TEST_F(Paging, DocumentPagesConcatenateToTheWholeView) {
    std::string whole = call("list_documents", R"({"limit":100,"offset":0})");
    EXPECT_TRUE(whole.starts_with("Found 100 documents:\n\n"));
    EXPECT_EQ(ending(whole), "More follow: call list_documents with offset 100.");
    // Without the new arguments the same: more than 100 documents end with the continuation.
    EXPECT_EQ(call("list_documents"), whole);
    EXPECT_EQ(call("list_documents", R"({"limit":500})"), whole);

    std::vector<std::string> paged;
    for (int offset = 0; offset < 105; offset += 40) {
        std::string page = call("list_documents", R"({"limit":40,"offset":)" + std::to_string(offset) + "}");
        bool last = offset + 40 >= 105;
        EXPECT_EQ(ending(page), last ? "" : "More follow: call list_documents with offset " + std::to_string(offset + 40) + ".");
        for (const auto& n : tag_names(page)) paged.push_back(n);
    }
    auto all = tag_names(call("list_documents", R"({"limit":100})"));
    auto rest = tag_names(call("list_documents", R"({"offset":100})"));
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_EQ(all.size(), 105u);
    EXPECT_EQ(paged, all);
    EXPECT_EQ(call("list_documents", R"({"offset":105})"), "No documents found.");
}

TEST_F(Paging, SearchShowsItsWindowOfTheLongerSearch) {
    auto names = [&](const std::string& arguments) { return tag_names(call("search_documents", arguments)); };
    auto all = names(R"({"query":"invoice","limit":30})");
    ASSERT_EQ(all.size(), 30u);
    std::string first = call("search_documents", R"({"query":"invoice","limit":10})");
    EXPECT_TRUE(first.starts_with("Found 10 results:\n\n"));
    EXPECT_TRUE(first.ends_with("\n\nMore follow: call search_documents with offset 10.")) << first;
    auto second = names(R"({"query":"invoice","limit":10,"offset":10})");
    EXPECT_EQ(second, std::vector<std::string>(all.begin() + 10, all.begin() + 20));
    std::string tail = call("search_documents", R"({"query":"invoice","limit":10,"offset":25})");
    EXPECT_TRUE(tail.starts_with("Found 5 results:\n\n"));
    EXPECT_EQ(ending(tail), "");
    EXPECT_EQ(names(R"({"query":"invoice","limit":-1,"offset":28})").size(), 2u);
    EXPECT_EQ(call("search_documents", R"({"query":"invoice","offset":30})"), "No results found.");
}

TEST_F(Paging, PageRangesKeepTheStoredPageNumbers) {
    struct Case { std::string arguments; std::vector<std::string> pages; };
    for (const auto& c : std::initializer_list<Case>{
             {R"({"doc_id":"d001"})", {"1", "2", "3"}},
             {R"({"doc_id":"d001","first_page":2})", {"2", "3"}},
             {R"({"doc_id":"d001","last_page":2})", {"1", "2"}},
             {R"({"doc_id":"d001","first_page":2,"last_page":2})", {"2"}},
             {R"({"doc_id":"d001","first_page":4})", {}},
             {R"({"doc_id":"d002","first_page":0,"last_page":0})", {"0"}},
             {R"({"doc_id":"d002","first_page":1})", {}},
         }) {
        std::string answer = call("get_document", c.arguments);
        std::vector<std::string> pages;
        for (size_t at = 0; (at = answer.find("--- Page ", at)) != std::string::npos; at += 9)
            pages.push_back(answer.substr(at + 9, answer.find(' ', at + 9) - at - 9));
        EXPECT_EQ(pages, c.pages) << c.arguments;
        EXPECT_EQ(answer.find("**OCR Text**") != std::string::npos, !c.pages.empty()) << c.arguments;
    }
}

TEST_F(Paging, LongAnswersAreCutToWholeEntriesWithinTheBudget) {
    const std::string long_text(30'000, 'x');
    auto set = [&](const std::string& sql) {
        auto stmt = t.db().prepare(sql);
        ASSERT_TRUE(stmt);
        stmt->bind(1, long_text);
        ASSERT_TRUE(stmt->execute());
    };
    set("UPDATE document_pages SET ocr_text = ?1 WHERE doc_id = 'd001'");
    set("UPDATE documents SET title = substr(?1, 1, 2000)");

    std::string pages = call("get_document", R"({"doc_id":"d001","last_page":3})");
    EXPECT_LE(pages.size(), answer_budget);
    EXPECT_NE(pages.find("--- Page 2 ---"), std::string::npos);
    EXPECT_EQ(pages.find("--- Page 3 ---"), std::string::npos);
    EXPECT_TRUE(pages.ends_with(long_text + "\n\nMore pages follow: call get_document with first_page 3 and last_page 3.\n"));
    std::string next = call("get_document", R"({"doc_id":"d001","first_page":3})");
    EXPECT_NE(next.find("--- Page 3 ---"), std::string::npos);
    EXPECT_EQ(next.find("More pages follow"), std::string::npos);

    // A page longer than the budget alone is still shown whole.
    set("UPDATE document_pages SET ocr_text = ?1 || ?1 || ?1 WHERE doc_id = 'd001' AND page_number = 1");
    std::string huge = call("get_document", R"({"doc_id":"d001"})");
    EXPECT_GT(huge.size(), answer_budget);
    EXPECT_TRUE(huge.ends_with("\n\nMore pages follow: call get_document with first_page 2.\n"));

    std::string docs = call("list_documents");
    EXPECT_LE(docs.size(), answer_budget);
    auto shown = tag_names(docs).size();
    EXPECT_LT(shown, 100u);
    EXPECT_TRUE(docs.starts_with("Found " + std::to_string(shown) + " documents:\n\n"));
    EXPECT_EQ(ending(docs), "More follow: call list_documents with offset " + std::to_string(shown) + ".");
}

}  // namespace
}  // namespace cartulo::mcp
