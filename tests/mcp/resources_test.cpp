// Documents and pages as MCP resources: which URIs are ours, the listing page by page, reading,
// and how each protocol era answers them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dispatch.h"
#include "document_row.h"
#include "document_tools.h"
#include "resources.h"
#include "temp_db.h"

namespace cartulo::mcp {
namespace {

using nlohmann::json;

const std::string meta = R"({"io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
                         R"("io.modelcontextprotocol/clientCapabilities":{}})";

// Vault v1 (the default) holds 265 live documents whose import times tie in sevens and three
// in the trash; doc-1 has pages 0 and 2; vault v2 holds two more.
class Resources : public ::testing::Test {
protected:
    Resources() {
        std::vector<testing::DocumentRow> rows;
        for (int i = 1; i <= 270; ++i) {
            char imported[16];
            std::snprintf(imported, sizeof imported, "2024-01-%02d", i / 7 + 1);
            std::optional<std::string> title;
            if (i % 3 == 0) title = "Title " + std::to_string(i);
            if (i == 4) title = "";
            rows.push_back({.doc_id = "doc-" + std::to_string(i),
                            .vault_id = i > 268 ? "v2" : "v1",
                            .filename = "file" + std::to_string(i) + ".pdf",
                            .ext = "pdf",
                            .relative_path = "f",
                            .size = 1,
                            .content_type = "application/pdf",
                            .imported_at = imported,
                            .status = 16,
                            .deleted_at = i % 100 == 50 ? std::optional<std::string>("gone") : std::nullopt,
                            .title = title});
        }
        t.exec("INSERT INTO vaults (vault_id, name, created_at) VALUES ('v1', 'Home', 't'), ('v2', 'Work', 't');");
        t.exec(testing::insert_sql(rows));
        t.exec(R"sql(
            INSERT INTO document_pages (doc_id, page_number, ocr_text, ocr_confidence, extracted_at)
            VALUES ('doc-1', 2, 'second page', 0.9, 't'), ('doc-1', 0, 'the image', 0.9, 't');
        )sql");
    }

    // The live documents of v1 in the listing's order, as URIs.
    std::vector<std::string> expected_uris() {
        std::vector<std::string> uris;
        auto stmt = t.db().prepare(
            "SELECT doc_id FROM documents WHERE vault_id = 'v1' AND deleted_at IS NULL ORDER BY imported_at DESC, "
            "rowid DESC");
        EXPECT_TRUE(stmt);
        while (*stmt->step()) uris.push_back("cartulo://documents/" + *stmt->row().text(0));
        return uris;
    }

    std::string get_document_text(const std::string& doc_id) {
        GetDocumentRequest request;
        request.doc_id = doc_id;
        return server.with_connection([&](ToolContext& context) { return get_document(context, request); });
    }

    json read(const std::string& uri) {
        auto result = read_resource(server, {{"uri", uri}});
        EXPECT_TRUE(result) << uri << ": " << result.error().message;
        return result ? json::parse(*result) : json();
    }

    testing::TempDb t;
    CartuloServer server{testing::open_vault_quietly(t.path()), "v1"};
};

TEST(ResourceUris, OnlyOurTwoFormsParse) {
    struct Case { std::string uri, doc_id; std::optional<int32_t> page; };
    for (const auto& c : std::initializer_list<Case>{
             {"cartulo://documents/d0c1a2b3-c4d5-4e6f-8a9b-0c1d2e3f4a05", "d0c1a2b3-c4d5-4e6f-8a9b-0c1d2e3f4a05", {}},
             {"cartulo://documents/a.b~c_D-9", "a.b~c_D-9", {}},
             {"cartulo://documents/" + std::string(128, 'x'), std::string(128, 'x'), {}},
             {"cartulo://documents/d1/pages/0", "d1", 0},
             {"cartulo://documents/d1/pages/2147483647", "d1", 2147483647},
         }) {
        auto address = parse_resource_uri(c.uri);
        ASSERT_TRUE(address) << c.uri;
        EXPECT_EQ(address->doc_id, c.doc_id) << c.uri;
        EXPECT_EQ(address->page, c.page) << c.uri;
    }
    EXPECT_EQ(document_uri("d1"), "cartulo://documents/d1");
}

TEST_F(Resources, AnythingElseIsNotFound) {
    const std::string d = "cartulo://documents/doc-1";
    for (const std::string& uri : std::vector<std::string>{
             // not ours
             "", "file:///etc/passwd", "https://documents/doc-1", "CARTULO://documents/doc-1",
             "cartulo://Documents/doc-1", "cartulo:documents/doc-1", " " + d, d + " ",
             // identifiers
             "cartulo://documents/", "cartulo://documents", "cartulo://documents/nope",
             "cartulo://documents/" + std::string(129, 'x'), "cartulo://documents/..", "cartulo://documents/.",
             "cartulo://documents/../documents/doc-1", "cartulo://documents//doc-1", "cartulo://documents/doc%2D1",
             "cartulo://documents/%64oc-1", "cartulo://documents/doc-1%2Fpages%2F2", d + "' OR '1'='1", d + "%00",
             d + "\n", d + "?page=2", d + "#2",
             // trailing slashes and pages
             d + "/", d + "/pages", d + "/pages/", d + "/pages/2/", d + "/page/2", d + "/pages/02", d + "/pages/+2",
             d + "/pages/-1", d + "/pages/2.0", d + "/pages/1e0", d + "/pages/ 2", d + "/pages/0x2", d + "/pages/two",
             d + "/pages/2147483648", d + "/pages/99999999999999999999", d + "/pages/1", d + "/pages/2/../0",
             "cartulo://documents/nope/pages/0",
         }) {
        auto result = read_resource(server, {{"uri", uri}});
        ASSERT_FALSE(result) << uri;
        EXPECT_EQ(result.error().kind, ResourceFailure::Kind::not_found) << uri;
        EXPECT_EQ(result.error().message, uri);
    }
}

TEST_F(Resources, ListsEveryLiveDocumentOnceNewestImportFirst) {
    std::vector<std::string> uris;
    std::map<std::string, std::string> names;
    std::vector<size_t> pages;
    json params = json::object();
    for (int page = 0; page < 10; ++page) {
        auto answer = list_resources(server, params);
        ASSERT_TRUE(answer) << answer.error().message;
        auto result = json::parse(*answer);
        pages.push_back(result["resources"].size());
        for (const auto& r : result["resources"]) {
            EXPECT_EQ(r.size(), 3u) << r;  // uri, name, mimeType: no size
            EXPECT_EQ(r["mimeType"], "text/markdown");
            uris.push_back(r["uri"]);
            names[r["uri"]] = r["name"];
        }
        if (!result.contains("nextCursor")) break;
        params["cursor"] = result["nextCursor"];
    }
    EXPECT_EQ(pages, (std::vector<size_t>{100, 100, 65}));
    EXPECT_EQ(uris, expected_uris());
    // The name as the tools show it: the title when set, even empty, else the file name.
    EXPECT_EQ(names["cartulo://documents/doc-1"], "file1.pdf");
    EXPECT_EQ(names["cartulo://documents/doc-3"], "Title 3");
    EXPECT_EQ(names["cartulo://documents/doc-4"], "");
}

TEST_F(Resources, ListsTheThousandNewestAndEveryDocumentStaysReadable) {
    t.exec(R"sql(
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
        INSERT INTO documents (doc_id, vault_id, filename, ext, relative_path, size, content_type, created_at,
                               modified_at, imported_at, status)
        SELECT 'new-' || i, 'v1', 'new' || i || '.pdf', 'pdf', 'f', 1, 'application/pdf', 't', 't',
               printf('2025-%04d', i), 16
        FROM n;
    )sql");
    std::vector<std::string> uris;
    int pages = 0;
    json params = json::object();
    for (; pages < 20; ++pages) {
        auto result = json::parse(*list_resources(server, params));
        for (const auto& r : result["resources"]) uris.push_back(r["uri"]);
        if (!result.contains("nextCursor")) break;
        params["cursor"] = result["nextCursor"];
    }
    EXPECT_EQ(pages + 1, 10);
    auto newest = expected_uris();
    newest.resize(1000);
    EXPECT_EQ(uris, newest);
    EXPECT_EQ(uris.front(), "cartulo://documents/new-1000");
    // The older ones are still there for whoever names them.
    EXPECT_TRUE(read_resource(server, {{"uri", "cartulo://documents/doc-1"}}));
}

TEST_F(Resources, RefusesCursorsItDidNotGive) {
    for (const json& cursor : {json(""), json("0"), json("-100"), json("01"), json("1e2"), json(" 100"), json("abc"),
                               json("9999999999999999999"), json(100), json::array()}) {
        auto result = list_resources(server, {{"cursor", cursor}});
        ASSERT_FALSE(result) << cursor;
        EXPECT_EQ(result.error().kind, ResourceFailure::Kind::invalid_params) << cursor;
    }
    // Past the documents but within the listing is simply empty; beyond the listing's 1,000
    // documents no cursor leads.
    EXPECT_EQ(list_resources(server, {{"cursor", "900"}}), R"({"resources":[]})");
    for (const char* beyond : {"1000", "100000"}) {
        auto result = list_resources(server, {{"cursor", beyond}});
        ASSERT_FALSE(result) << beyond;
        EXPECT_EQ(result.error().message, "invalid cursor");
    }
    EXPECT_TRUE(list_resources(server, {{"cursor", nullptr}}));
    EXPECT_TRUE(list_resources(server, json()));
}

TEST_F(Resources, ReadsADocumentAsGetDocumentAndAPageAsItsText) {
    for (const char* doc : {"doc-1", "doc-3", "doc-50"}) {  // doc-50 is in the trash, still readable
        const std::string uri = std::string("cartulo://documents/") + doc;
        auto contents = read(uri)["contents"];
        ASSERT_EQ(contents.size(), 1u);
        EXPECT_EQ(contents[0], (json{{"uri", uri}, {"mimeType", "text/markdown"}, {"text", get_document_text(doc)}}));
    }
    EXPECT_EQ(read("cartulo://documents/doc-1/pages/2")["contents"],
              (json::array({{{"uri", "cartulo://documents/doc-1/pages/2"}, {"mimeType", "text/plain"},
                             {"text", "second page"}}})));
    EXPECT_EQ(read("cartulo://documents/doc-1/pages/0")["contents"][0]["text"], "the image");
}

TEST_F(Resources, CutsALongPageAtACharacterBoundary) {
    // Two-byte characters after an odd or an even start: one of the two cuts falls inside one.
    for (const std::string& lead : {std::string(), std::string("a")}) {
        std::string text = lead;
        for (int i = 0; i < 40'000; ++i) text += "\u00e9";
        t.exec("DELETE FROM document_pages WHERE doc_id = 'doc-2'");
        auto stmt = t.db().prepare("INSERT INTO document_pages (doc_id, page_number, ocr_text, extracted_at) "
                                   "VALUES ('doc-2', 1, ?1, 't')");
        ASSERT_TRUE(stmt);
        stmt->bind(1, text);
        ASSERT_TRUE(stmt->execute());

        const std::string shown = read("cartulo://documents/doc-2/pages/1")["contents"][0]["text"];
        const std::string last = "\n[The page is cut here to fit: it holds " + std::to_string(text.size()) +
                                 " bytes of text.]";
        ASSERT_TRUE(shown.ends_with(last)) << shown.substr(shown.size() - 100);
        const std::string body = shown.substr(0, shown.size() - last.size());
        EXPECT_LE(shown.size(), 65'536u);
        EXPECT_GE(shown.size(), 65'535u);
        EXPECT_TRUE(text.starts_with(body));
        EXPECT_EQ((body.size() - lead.size()) % 2, 0u) << "cut inside a character";
    }
}

TEST_F(Resources, MalformedParamsAreInvalid) {
    for (const json& params : {json(), json::object(), json{{"uri", 5}}, json::array()}) {
        auto result = read_resource(server, params);
        ASSERT_FALSE(result) << params;
        EXPECT_EQ(result.error().kind, ResourceFailure::Kind::invalid_params) << params;
    }
    EXPECT_EQ(read_resource(server, json::object()).error().message, "missing field `uri`");
    EXPECT_EQ(list_resources(server, json::array()).error().kind, ResourceFailure::Kind::invalid_params);
}

// Each era's result members and errors, through the dispatcher.
TEST_F(Resources, EachEraAnswersInItsOwnWay) {
    Dispatcher dispatcher(server);
    auto handshake = [&](std::string_view method, const json& params) {
        return dispatcher.answer(1, std::string(method), params, Era::handshake).line;
    };
    auto stateless = [&](std::string_view method, json params) {
        params["_meta"] = json::parse(meta);
        return json::parse(dispatcher.answer(1, std::string(method), params, Era::stateless).line);
    };
    const std::string templates =
        R"({"resourceTemplates":[{"uriTemplate":"cartulo://documents/{doc_id}","name":"document","title":"Document",)"
        R"("description":"A document of the vault with its details, tags, contacts and recognised text, as )"
        R"(get_document shows it.","mimeType":"text/markdown"},{"uriTemplate":)"
        R"("cartulo://documents/{doc_id}/pages/{page_number}","name":"document-page","title":"Document page",)"
        R"("description":"The recognised text of one page of a document: page 0 of an image, 1 and up of a PDF.",)"
        R"("mimeType":"text/plain"}]})";
    EXPECT_EQ(handshake("resources/templates/list", json()), R"({"jsonrpc":"2.0","id":1,"result":)" + templates + "}");
    EXPECT_EQ(handshake("resources/read", {{"uri", "cartulo://documents/nope"}}),
              R"({"jsonrpc":"2.0","id":1,"error":{"code":-32002,"message":"Resource not found",)"
              R"("data":{"uri":"cartulo://documents/nope"}}})");
    EXPECT_EQ(handshake("resources/list", {{"cursor", "x"}}),
              R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"invalid cursor"}})");

    // The stateless revision: complete results with cache hints; a missing resource is invalid params.
    auto listed = stateless("resources/templates/list", json::object());
    EXPECT_EQ(listed["result"]["resourceTemplates"], json::parse(templates)["resourceTemplates"]);
    EXPECT_EQ(listed["result"]["resultType"], "complete");
    EXPECT_EQ(listed["result"]["ttlMs"], 3'600'000);
    EXPECT_EQ(listed["result"]["cacheScope"], "public");
    for (auto [method, params] : std::initializer_list<std::pair<std::string_view, json>>{
             {"resources/list", json::object()}, {"resources/read", {{"uri", "cartulo://documents/doc-1"}}}}) {
        auto result = stateless(method, params)["result"];
        EXPECT_EQ(result["resultType"], "complete") << method;
        EXPECT_EQ(result["ttlMs"], 0) << method;
        EXPECT_EQ(result["cacheScope"], "private") << method;
        EXPECT_TRUE(result["_meta"].contains("io.modelcontextprotocol/serverInfo")) << method;
    }
    EXPECT_EQ(stateless("resources/read", {{"uri", "cartulo://documents/doc-1/"}})["error"],
              (json{{"code", -32602}, {"message", "Resource not found"}, {"data", {{"uri", "cartulo://documents/doc-1/"}}}}));
}

// In the stateless revision the listings link every document they show after their text; the
// long titles make the listing cut at the answer budget, before its hundredth document.
TEST_F(Resources, StatelessListingsLinkTheDocumentsTheyShow) {
    t.exec("UPDATE documents SET title = 'T' || substr(hex(zeroblob(600)), 1, 1000) || doc_id WHERE doc_id > 'doc-2'");
    Dispatcher dispatcher(server);
    auto call = [&](Era era, const json& params) {
        json with_meta = params;
        if (era == Era::stateless) with_meta["_meta"] = json::parse(meta);
        std::string line;
        testing::capture_stderr([&] { line = dispatcher.answer(1, "tools/call", with_meta, era).line; });
        return json::parse(line)["result"]["content"];
    };
    for (const json& params : {json{{"name", "list_documents"}, {"arguments", json::object()}},
                               json{{"name", "list_documents"}, {"arguments", {{"offset", 230}}}},
                               json{{"name", "search_documents"}, {"arguments", {{"query", "file1"}}}},
                               json{{"name", "search_documents"}, {"arguments", {{"query", "nothing like it"}}}}}) {
        const json plain = call(Era::handshake, params), linked = call(Era::stateless, params);
        ASSERT_EQ(plain.size(), 1u) << params;
        EXPECT_EQ(linked[0], plain[0]) << params;
        const std::string text = plain[0]["text"];
        std::vector<std::string> shown, links;
        static const std::regex id("ID: (doc-[0-9]+)");
        for (std::sregex_iterator it(text.begin(), text.end(), id), end; it != end; ++it)
            shown.push_back("cartulo://documents/" + (*it)[1].str());
        for (size_t i = 1; i < linked.size(); ++i) {
            EXPECT_EQ(linked[i]["type"], "resource_link");
            EXPECT_EQ(linked[i]["mimeType"], "text/markdown");
            links.push_back(linked[i]["uri"]);
        }
        EXPECT_EQ(links, shown) << params;
    }
    const json first = call(Era::stateless, {{"name", "list_documents"}, {"arguments", json::object()}});
    EXPECT_LT(first.size(), 101u);  // cut by the budget
    EXPECT_GT(first.size(), 2u);
    EXPECT_TRUE(first[1]["name"].get<std::string>().starts_with("T")) << first[1];
}

// A restored backup put in place of the file: nothing is read from the old one.
TEST_F(Resources, ADatabaseFileReplacedUnderTheServerIsAnInternalError) {
    namespace fs = std::filesystem;
    std::error_code absent;  // the log and its index need not exist
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::rename(t.path() + suffix, t.path() + ".old" + suffix, absent);
    Dispatcher dispatcher(server);
    const std::string words = "Error: the database file " + t.path() +
                              " was replaced while the server was running; restart the server to use the new file.";
    const std::string answer = R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":")" + words + "\"}}";
    testing::capture_stderr([&] {
        EXPECT_EQ(dispatcher.answer(1, "resources/list", json::object(), Era::handshake).line, answer);
        EXPECT_EQ(dispatcher.answer(1, "resources/read", {{"uri", "cartulo://documents/doc-1"}}, Era::handshake).line,
                  answer);
    });
}

}  // namespace
}  // namespace cartulo::mcp
