#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include <algorithm>

#include "cartulo/vault.h"
#include "catalogue.h"
#include "decoding.h"
#include "dispatch.h"

namespace cartulo::mcp {
namespace {

using nlohmann::json;

// What "tools/list" must advertise for each tool: name, description and schema, compact,
// members in the order clients see them.
#define SCHEMA "\"$schema\":\"http://json-schema.org/draft-07/schema#\""
const std::string doc_tag_schema =
    R"j({)j" SCHEMA R"j(,"properties":{"doc_id":{"description":"Document UUID","type":"string"},"tag_id":{"description":"Tag UUID","type":"string"}},"required":["doc_id","tag_id"],"title":"DocTagRequest","type":"object"})j";
const std::string doc_contact_schema =
    R"j({)j" SCHEMA R"j(,"properties":{"contact_id":{"description":"Contact UUID","type":"string"},"doc_id":{"description":"Document UUID","type":"string"}},"required":["doc_id","contact_id"],"title":"DocContactRequest","type":"object"})j";

const std::map<std::string, std::pair<std::string, std::string>> expected_tools = {
    {"search_documents",
     {"Search documents across metadata (filename, title, summary, contact name), OCR full-text, and semantic embeddings. Returns matching documents with text snippets. Same search logic as the Cartulo app.",
      R"j({)j" SCHEMA R"j(,"properties":{"limit":{"description":"Maximum number of results (default: 20)","format":"int64","nullable":true,"type":"integer"},"offset":{"description":"Number of results to skip (default 0)","format":"int64","nullable":true,"type":"integer"},"query":{"description":"Search query — searches document metadata (filename, title, summary, contact name), OCR text (full-text), and semantic embeddings","type":"string"},"vault_id":{"description":"Vault UUID to search in. If omitted, searches the default vault.","nullable":true,"type":"string"}},"required":["query"],"title":"SearchDocumentsRequest","type":"object"})j"}},
    {"get_document",
     {"Get a single document by ID with full details including tags, contacts, and OCR text.",
      R"j({)j" SCHEMA R"j(,"properties":{"doc_id":{"description":"Document UUID","type":"string"},"first_page":{"description":"Show recognised text from this page number on","format":"int64","nullable":true,"type":"integer"},"last_page":{"description":"Show recognised text up to and including this page number","format":"int64","nullable":true,"type":"integer"}},"required":["doc_id"],"title":"GetDocumentRequest","type":"object"})j"}},
    {"list_documents",
     {"List documents with optional filtering. Mirrors the Cartulo app views: use reviewed_only + hide_processing for 'All Documents', unreviewed_only for 'Inbox', deleted_only for 'Trash'. Supports filtering by category, tag, contact, content type, favorites, and vault.",
      R"j({)j" SCHEMA R"j(,"properties":{)j"
      R"j("category_id":{"description":"Filter by category UUID","nullable":true,"type":"string"},)j"
      R"j("contact_id":{"description":"Filter by contact UUID","nullable":true,"type":"string"},)j"
      R"j("content_type":{"description":"Filter by content type prefix (e.g. \"image/\", \"application/pdf\")","nullable":true,"type":"string"},)j"
      R"j("deleted_only":{"description":"Only show deleted documents (trash)","nullable":true,"type":"boolean"},)j"
      R"j("favorites_only":{"description":"Only show favorites","nullable":true,"type":"boolean"},)j"
      R"j("hide_processing":{"description":"Hide documents still being processed (OCR/indexing not yet complete). Recommended for \"all documents\" views.","nullable":true,"type":"boolean"},)j"
      R"j("include_deleted":{"description":"Include soft-deleted documents","nullable":true,"type":"boolean"},)j"
      R"j("limit":{"description":"Maximum number of documents (default and maximum 100)","format":"int64","nullable":true,"type":"integer"},)j"
      R"j("offset":{"description":"Number of documents to skip (default 0)","format":"int64","nullable":true,"type":"integer"},)j"
      R"j("reviewed_only":{"description":"Only show reviewed documents (all documents view, excludes inbox items)","nullable":true,"type":"boolean"},)j"
      R"j("search":{"description":"Search across filename, title, summary, and contact name","nullable":true,"type":"string"},)j"
      R"j("sort_by":{"description":"Sort field: filename, size, content_type, created_at, modified_at, imported_at","nullable":true,"type":"string"},)j"
      R"j("sort_dir":{"description":"Sort direction: asc or desc (default: desc)","nullable":true,"type":"string"},)j"
      R"j("tag_id":{"description":"Filter by tag UUID","nullable":true,"type":"string"},)j"
      R"j("unreviewed_only":{"description":"Only show unreviewed documents (inbox)","nullable":true,"type":"boolean"},)j"
      R"j("vault_id":{"description":"Vault UUID. If omitted, uses the default vault.","nullable":true,"type":"string"})j"
      R"j(},"title":"ListDocumentsRequest","type":"object"})j"}},
    {"update_document",
     {"Update document metadata: title, summary, category, or favorite status.",
      R"j({)j" SCHEMA R"j(,"properties":{"category_id":{"description":"Category UUID to assign (use null to unset)","nullable":true,"type":"string"},"doc_id":{"description":"Document UUID","type":"string"},"is_favorite":{"description":"Set favorite status","nullable":true,"type":"boolean"},"summary":{"description":"New document summary","nullable":true,"type":"string"},"title":{"description":"New document title","nullable":true,"type":"string"}},"required":["doc_id"],"title":"UpdateDocumentRequest","type":"object"})j"}},
    {"list_tags",
     {"List all tags with their document counts.", R"j({)j" SCHEMA R"j(,"properties":{"limit":{"description":"Maximum number of entries (default: all)","format":"int64","nullable":true,"type":"integer"},"offset":{"description":"Number of entries to skip (default 0)","format":"int64","nullable":true,"type":"integer"}},"title":"ListTagsRequest","type":"object"})j"}},
    {"create_tag",
     {"Create a new tag with a name and optional color.",
      R"j({)j" SCHEMA R"j(,"properties":{"color":{"description":"Optional hex color (e.g. \"#ff0000\")","nullable":true,"type":"string"},"name":{"description":"Tag name (must be unique)","type":"string"}},"required":["name"],"title":"CreateTagRequest","type":"object"})j"}},
    {"update_tag",
     {"Update an existing tag's name and/or color.",
      R"j({)j" SCHEMA R"j(,"properties":{"color":{"description":"New hex color","nullable":true,"type":"string"},"name":{"description":"New tag name","type":"string"},"tag_id":{"description":"Tag UUID","type":"string"}},"required":["tag_id","name"],"title":"UpdateTagRequest","type":"object"})j"}},
    {"delete_tag",
     {"Delete a tag and remove it from all documents.",
      R"j({)j" SCHEMA R"j(,"properties":{"tag_id":{"description":"Tag UUID","type":"string"}},"required":["tag_id"],"title":"DeleteTagRequest","type":"object"})j"}},
    {"add_tag_to_document", {"Add a tag to a document.", doc_tag_schema}},
    {"remove_tag_from_document", {"Remove a tag from a document.", doc_tag_schema}},
    {"get_document_tags",
     {"Get all tags for a specific document.",
      R"j({)j" SCHEMA R"j(,"properties":{"doc_id":{"description":"Document UUID","type":"string"}},"required":["doc_id"],"title":"GetDocumentTagsRequest","type":"object"})j"}},
    {"list_categories", {"List all categories.", R"j({)j" SCHEMA R"j(,"properties":{"limit":{"description":"Maximum number of entries (default: all)","format":"int64","nullable":true,"type":"integer"},"offset":{"description":"Number of entries to skip (default 0)","format":"int64","nullable":true,"type":"integer"}},"title":"ListCategoriesRequest","type":"object"})j"}},
    {"create_category",
     {"Create a new category with a name and optional icon/color.",
      R"j({)j" SCHEMA R"j(,"properties":{"color":{"description":"Optional hex color","nullable":true,"type":"string"},"icon":{"description":"Optional icon identifier","nullable":true,"type":"string"},"name":{"description":"Category name (must be unique)","type":"string"}},"required":["name"],"title":"CreateCategoryRequest","type":"object"})j"}},
    {"update_category",
     {"Update an existing category's name, icon, and/or color.",
      R"j({)j" SCHEMA R"j(,"properties":{"category_id":{"description":"Category UUID","type":"string"},"color":{"description":"New color","nullable":true,"type":"string"},"icon":{"description":"New icon","nullable":true,"type":"string"},"name":{"description":"New name","type":"string"}},"required":["category_id","name"],"title":"UpdateCategoryRequest","type":"object"})j"}},
    {"delete_category",
     {"Delete a category. Documents with this category will have their category unset.",
      R"j({)j" SCHEMA R"j(,"properties":{"category_id":{"description":"Category UUID","type":"string"}},"required":["category_id"],"title":"DeleteCategoryRequest","type":"object"})j"}},
    {"list_contacts", {"List all contacts.", R"j({)j" SCHEMA R"j(,"properties":{"limit":{"description":"Maximum number of entries (default: all)","format":"int64","nullable":true,"type":"integer"},"offset":{"description":"Number of entries to skip (default 0)","format":"int64","nullable":true,"type":"integer"}},"title":"ListContactsRequest","type":"object"})j"}},
    {"create_contact",
     {"Create a new contact with name and optional email, phone, company, notes.",
      R"j({)j" SCHEMA R"j(,"properties":{"company":{"description":"Company name","nullable":true,"type":"string"},"email":{"description":"Email address","nullable":true,"type":"string"},"name":{"description":"Contact name","type":"string"},"notes":{"description":"Notes","nullable":true,"type":"string"},"phone":{"description":"Phone number","nullable":true,"type":"string"}},"required":["name"],"title":"CreateContactRequest","type":"object"})j"}},
    {"update_contact",
     {"Update an existing contact's details.",
      R"j({)j" SCHEMA R"j(,"properties":{"company":{"description":"New company","nullable":true,"type":"string"},"contact_id":{"description":"Contact UUID","type":"string"},"email":{"description":"New email","nullable":true,"type":"string"},"name":{"description":"New name","type":"string"},"notes":{"description":"New notes","nullable":true,"type":"string"},"phone":{"description":"New phone","nullable":true,"type":"string"}},"required":["contact_id","name"],"title":"UpdateContactRequest","type":"object"})j"}},
    {"delete_contact",
     {"Delete a contact and remove it from all documents.",
      R"j({)j" SCHEMA R"j(,"properties":{"contact_id":{"description":"Contact UUID","type":"string"}},"required":["contact_id"],"title":"DeleteContactRequest","type":"object"})j"}},
    {"add_contact_to_document", {"Link a contact to a document.", doc_contact_schema}},
    {"remove_contact_from_document", {"Remove a contact from a document.", doc_contact_schema}},
    {"list_vaults", {"List all vaults.", R"j({)j" SCHEMA R"j(,"title":"ListVaultsRequest","type":"object"})j"}},
    {"move_document_to_vault",
     {"Move a document to a different vault.",
      R"j({)j" SCHEMA R"j(,"properties":{"doc_id":{"description":"Document UUID","type":"string"},"target_vault_id":{"description":"Target vault UUID","type":"string"}},"required":["doc_id","target_vault_id"],"title":"MoveDocumentToVaultRequest","type":"object"})j"}},
};
#undef SCHEMA

// What hosts may assume of each tool: its title and behaviour hints, written out in full.
const std::map<std::string, std::string> expected_annotations = {
    {"search_documents",
     R"j({"title":"Search documents","readOnlyHint":true,"openWorldHint":false})j"},
    {"get_document",
     R"j({"title":"Get document","readOnlyHint":true,"openWorldHint":false})j"},
    {"list_documents",
     R"j({"title":"List documents","readOnlyHint":true,"openWorldHint":false})j"},
    {"update_document",
     R"j({"title":"Update document","readOnlyHint":false,"destructiveHint":false,"idempotentHint":true,"openWorldHint":false})j"},
    {"list_tags",
     R"j({"title":"List tags","readOnlyHint":true,"openWorldHint":false})j"},
    {"create_tag",
     R"j({"title":"Create tag","readOnlyHint":false,"destructiveHint":false,"openWorldHint":false})j"},
    {"update_tag",
     R"j({"title":"Update tag","readOnlyHint":false,"destructiveHint":false,"idempotentHint":true,"openWorldHint":false})j"},
    {"delete_tag",
     R"j({"title":"Delete tag","readOnlyHint":false,"destructiveHint":true,"idempotentHint":true,"openWorldHint":false})j"},
    {"add_tag_to_document",
     R"j({"title":"Add tag to document","readOnlyHint":false,"destructiveHint":false,"idempotentHint":true,"openWorldHint":false})j"},
    {"remove_tag_from_document",
     R"j({"title":"Remove tag from document","readOnlyHint":false,"destructiveHint":true,"idempotentHint":true,"openWorldHint":false})j"},
    {"get_document_tags",
     R"j({"title":"Get document tags","readOnlyHint":true,"openWorldHint":false})j"},
    {"list_categories",
     R"j({"title":"List categories","readOnlyHint":true,"openWorldHint":false})j"},
    {"create_category",
     R"j({"title":"Create category","readOnlyHint":false,"destructiveHint":false,"openWorldHint":false})j"},
    {"update_category",
     R"j({"title":"Update category","readOnlyHint":false,"destructiveHint":false,"idempotentHint":true,"openWorldHint":false})j"},
    {"delete_category",
     R"j({"title":"Delete category","readOnlyHint":false,"destructiveHint":true,"idempotentHint":true,"openWorldHint":false})j"},
    {"list_contacts",
     R"j({"title":"List contacts","readOnlyHint":true,"openWorldHint":false})j"},
    {"create_contact",
     R"j({"title":"Create contact","readOnlyHint":false,"destructiveHint":false,"openWorldHint":false})j"},
    {"update_contact",
     R"j({"title":"Update contact","readOnlyHint":false,"destructiveHint":false,"idempotentHint":true,"openWorldHint":false})j"},
    {"delete_contact",
     R"j({"title":"Delete contact","readOnlyHint":false,"destructiveHint":true,"idempotentHint":true,"openWorldHint":false})j"},
    {"add_contact_to_document",
     R"j({"title":"Add contact to document","readOnlyHint":false,"destructiveHint":false,"idempotentHint":true,"openWorldHint":false})j"},
    {"remove_contact_from_document",
     R"j({"title":"Remove contact from document","readOnlyHint":false,"destructiveHint":true,"idempotentHint":true,"openWorldHint":false})j"},
    {"list_vaults",
     R"j({"title":"List vaults","readOnlyHint":true,"openWorldHint":false})j"},
    {"move_document_to_vault",
     R"j({"title":"Move document to vault","readOnlyHint":false,"destructiveHint":false,"idempotentHint":true,"openWorldHint":false})j"},
};

const Tool& tool_named(const std::vector<Tool>& tools, std::string_view name) {
    auto it = std::ranges::find(tools, name, &Tool::name);
    if (it == tools.end()) std::abort();
    return *it;
}

TEST(Catalogue, EveryToolHasItsDescriptionAndExactSchema) {
    std::vector<Tool> tools = catalogue();
    ASSERT_EQ(tools.size(), 23u);
    for (const auto& [name, expected] : expected_tools) {
        auto it = std::ranges::find(tools, name, &Tool::name);
        ASSERT_NE(it, tools.end()) << name;
        EXPECT_EQ(it->description, expected.first) << name;
        EXPECT_EQ(it->input_schema->dump(), expected.second) << name;
        EXPECT_EQ(it->annotations.dump(), expected_annotations.at(name)) << name;
    }
}

TEST(Catalogue, ToolsComeByName) {
    std::vector<Tool> tools = catalogue();
    EXPECT_TRUE(std::ranges::is_sorted(tools, {}, &Tool::name));
    EXPECT_EQ(std::ranges::adjacent_find(tools, {}, &Tool::name), tools.end());
}

TEST(Catalogue, AListedToolIsNameDescriptionSchemaAnnotations) {
    EXPECT_EQ(listed(tool_named(catalogue(), "list_vaults")).dump(),
              R"j({"name":"list_vaults","description":"List all vaults.","inputSchema":)j"
              R"j({"$schema":"http://json-schema.org/draft-07/schema#","title":"ListVaultsRequest","type":"object"},)j"
              R"j("annotations":{"title":"List vaults","readOnlyHint":true,"openWorldHint":false}})j");
}

TEST(Catalogue, ToolsOfOneRecordShareOneSchema) {
    std::vector<Tool> tools = catalogue();
    auto schema = [&](std::string_view name) { return tool_named(tools, name).input_schema; };
    EXPECT_EQ(schema("add_tag_to_document"), schema("remove_tag_from_document"));
    EXPECT_EQ(schema("add_contact_to_document"), schema("remove_contact_from_document"));
    // Computed once for the life of the process, not per catalogue.
    EXPECT_EQ(schema("get_document"), tool_named(catalogue(), "get_document").input_schema);
}

TEST(Catalogue, EachToolChecksItsArgumentsAsItsCallDecodesThem) {
    auto db = open_vault(":memory:");
    ASSERT_TRUE(db);
    CartuloServer server(std::move(*db), "default");
    for (const char* arguments : {"{}", R"j({"doc_id":5})j", "[]", R"j({"query":"q","name":"n","limit":"1"})j"}) {
        for (const Tool& tool : server.tools()) {
            auto decoded = tool.decode(json::parse(arguments));
            auto checked = decoded ? std::nullopt : std::optional(decoded.error());
            auto called = run_tool(server, tool, json::parse(arguments));
            EXPECT_EQ(checked.has_value(), !called) << tool.name << " " << arguments;
            if (checked && !called) {
                EXPECT_EQ(*checked, called.error()) << tool.name << " " << arguments;
            }
        }
    }
}

// The first problem found, in the decoder's own words; "" when the arguments decode.
template <class Record>
std::string decode_error(const char* arguments) {
    auto decoded = decode<Record>(json::parse(arguments));
    return decoded ? "" : decoded.error();
}

TEST(Decoding, ReportsTheFirstProblemInTheDecodersWords) {
    struct Case {
        std::function<std::string(const char*)> decode;
        const char* arguments;
        std::string error;
    };
    auto get = decode_error<GetDocumentRequest>;
    auto search = decode_error<SearchDocumentsRequest>;
    auto update = decode_error<UpdateDocumentRequest>;
    auto contact = decode_error<UpdateContactRequest>;
    for (const auto& [decode, arguments, error] : std::initializer_list<Case>{
             {get, R"j({})j", "missing field `doc_id`"},
             {get, R"j({"doc_id":5})j", "invalid type: integer `5`, expected a string"},
             {get, R"j({"doc_id":-5})j", "invalid type: integer `-5`, expected a string"},
             {get, R"j({"doc_id":true})j", "invalid type: boolean `true`, expected a string"},
             {get, R"j({"doc_id":null})j", "invalid type: null, expected a string"},
             {get, R"j({"doc_id":{}})j", "invalid type: map, expected a string"},
             {get, R"j({"doc_id":[]})j", "invalid type: sequence, expected a string"},
             {get, R"j([1])j", "invalid type: sequence, expected a map"},
             {search, R"j({"query":"x","limit":5.5})j", "invalid type: floating point `5.5`, expected i64"},
             {search, R"j({"query":"x","limit":5.0})j", "invalid type: floating point `5.0`, expected i64"},
             {search, R"j({"query":"x","limit":1e20})j",
              "invalid type: floating point `100000000000000000000.0`, expected i64"},
             {search, R"j({"query":"x","limit":18446744073709551615})j",
              "invalid value: integer `18446744073709551615`, expected i64"},
             {search, R"j({"query":"x","limit":"abc"})j", "invalid type: string \"abc\", expected i64"},
             {search, R"j({"query":"x","limit":9223372036854775807})j", ""},
             {search, R"j({"query":"x","limit":-9223372036854775808})j", ""},
             {update, R"j({"doc_id":"d","is_favorite":"abc"})j", "invalid type: string \"abc\", expected a boolean"},
             {update, R"j({"doc_id":"d","is_favorite":1})j", "invalid type: integer `1`, expected a boolean"},
             {update, R"j({"doc_id":"d","title":"a\"b\\\n"})j", ""},
             {update, R"j({"doc_id":"d","is_favorite":"a\"b\\\n\t"})j",
              R"j(invalid type: string "a\"b\\\n\t", expected a boolean)j"},
             // Members are met in name order; a wrong type stops before missing fields count.
             {update, R"j({"title":1,"is_favorite":"x"})j", "invalid type: string \"x\", expected a boolean"},
             {update, R"j({"title":1})j", "invalid type: integer `1`, expected a string"},
             {contact, R"j({})j", "missing field `contact_id`"},
             {contact, R"j({"contact_id":"c"})j", "missing field `name`"},
             {contact, R"j({"contact_id":"c","name":"n","extra":[1]})j", ""},
         }) {
        EXPECT_EQ(decode(arguments), error) << arguments;
    }
}

TEST(Decoding, KeepsAbsentApartFromNull) {
    auto search = decode<SearchDocumentsRequest>(json::parse(R"j({"query":"","limit":null})j"));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->query, "");
    EXPECT_TRUE(search->limit.is_null());
    EXPECT_FALSE(search->limit.has_value());
    EXPECT_TRUE(search->vault_id.is_absent());
    EXPECT_EQ(search->limit.value_or(20), 20);

    auto update = decode<UpdateDocumentRequest>(json::parse(R"j({"doc_id":"d","category_id":null,"title":""})j"));
    ASSERT_TRUE(update);
    EXPECT_TRUE(update->category_id.is_null());
    EXPECT_EQ(update->category_id.to_optional(), std::nullopt);
    ASSERT_TRUE(update->title.has_value());
    EXPECT_EQ(*update->title, "");
    EXPECT_TRUE(update->summary.is_absent());
    EXPECT_TRUE(update->is_favorite.is_absent());

    auto list = decode<ListDocumentsRequest>(
        json::parse(R"j({"favorites_only":false,"tag_id":"t","vault_id":"v","search":null})j"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->favorites_only, Nullable<bool>(false));
    EXPECT_EQ(list->tag_id, Nullable<std::string>("t"));
    EXPECT_EQ(list->vault_id.to_optional(), "v");
    EXPECT_TRUE(list->search.is_null());
    EXPECT_TRUE(list->hide_processing.is_absent());
}

TEST(Decoding, RecordsWithoutFieldsTakeAnyObject) {
    EXPECT_TRUE(decode<ListTagsRequest>(json::parse(R"j({"anything":[1,{"x":null}]})j")));
    EXPECT_TRUE(decode<ListVaultsRequest>(json::object()));
}

}  // namespace
}  // namespace cartulo::mcp
