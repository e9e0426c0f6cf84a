#include "catalogue.h"

#include <algorithm>

#include "document_tools.h"
#include "schema.h"
#include "taxonomy_tools.h"

namespace cartulo::mcp {

using nlohmann::json;

namespace {

// `handler` answers its text, or its text and the documents it shows.
template <class Record, auto handler>
std::expected<ToolRun, std::string> decode_run(const json& arguments) {
    auto record = decode<Record>(arguments);
    if (!record) return std::unexpected(std::move(record.error()));
    return [record = std::move(*record)](ToolContext& context) -> ToolAnswer { return handler(context, record); };
}

// The one place a tool is named: its record and handler, its title and effect, its description.
template <class Record, auto handler>
Tool tool(std::string_view name, std::string_view title, Effect effect, std::string_view description) {
    return {name, description, input_schema<Record>(), annotations(title, effect), &decode_run<Record, handler>,
            effect == Effect::reads};
}

}  // namespace

nlohmann::ordered_json listed(const Tool& tool) {
    return {{"name", tool.name},
            {"description", tool.description},
            {"inputSchema", *tool.input_schema},
            {"annotations", tool.annotations}};
}

std::vector<Tool> catalogue() {
    std::vector<Tool> tools{
    tool<SearchDocumentsRequest, search_documents>("search_documents", "Search documents", Effect::reads,
        "Search documents across metadata (filename, title, summary, contact name), OCR full-text, and semantic "
        "embeddings. Returns matching documents with text snippets. Same search logic as the Cartulo app."),
    tool<GetDocumentRequest, get_document>("get_document", "Get document", Effect::reads,
        "Get a single document by ID with full details including tags, contacts, and OCR text."),
    tool<ListDocumentsRequest, list_documents>("list_documents", "List documents", Effect::reads,
        "List documents with optional filtering. Mirrors the Cartulo app views: use reviewed_only + hide_processing "
        "for 'All Documents', unreviewed_only for 'Inbox', deleted_only for 'Trash'. Supports filtering by "
        "category, tag, contact, content type, favorites, and vault."),
    tool<UpdateDocumentRequest, update_document>("update_document", "Update document", Effect::changes,
        "Update document metadata: title, summary, category, or favorite status."),
    tool<ListTagsRequest, list_tags>("list_tags", "List tags", Effect::reads,
                                    "List all tags with their document counts."),
    tool<CreateTagRequest, create_tag>("create_tag", "Create tag", Effect::creates,
                                      "Create a new tag with a name and optional color."),
    tool<UpdateTagRequest, update_tag>("update_tag", "Update tag", Effect::changes,
                                      "Update an existing tag's name and/or color."),
    tool<DeleteTagRequest, delete_tag>("delete_tag", "Delete tag", Effect::removes,
                                      "Delete a tag and remove it from all documents."),
    tool<DocTagRequest, add_tag_to_document>("add_tag_to_document", "Add tag to document", Effect::changes,
                                            "Add a tag to a document."),
    tool<DocTagRequest, remove_tag_from_document>("remove_tag_from_document", "Remove tag from document",
                                                 Effect::removes, "Remove a tag from a document."),
    tool<GetDocumentTagsRequest, get_document_tags>("get_document_tags", "Get document tags", Effect::reads,
                                                   "Get all tags for a specific document."),
    tool<ListCategoriesRequest, list_categories>("list_categories", "List categories", Effect::reads,
                                                "List all categories."),
    tool<CreateCategoryRequest, create_category>("create_category", "Create category", Effect::creates,
                                                "Create a new category with a name and optional icon/color."),
    tool<UpdateCategoryRequest, update_category>("update_category", "Update category", Effect::changes,
                                                "Update an existing category's name, icon, and/or color."),
    tool<DeleteCategoryRequest, delete_category>("delete_category", "Delete category", Effect::removes,
        "Delete a category. Documents with this category will have their category unset."),
    tool<ListContactsRequest, list_contacts>("list_contacts", "List contacts", Effect::reads,
                                            "List all contacts."),
    tool<CreateContactRequest, create_contact>("create_contact", "Create contact", Effect::creates,
        "Create a new contact with name and optional email, phone, company, notes."),
    tool<UpdateContactRequest, update_contact>("update_contact", "Update contact", Effect::changes,
                                              "Update an existing contact's details."),
    tool<DeleteContactRequest, delete_contact>("delete_contact", "Delete contact", Effect::removes,
                                              "Delete a contact and remove it from all documents."),
    tool<DocContactRequest, add_contact_to_document>("add_contact_to_document", "Add contact to document",
                                                    Effect::changes, "Link a contact to a document."),
    tool<DocContactRequest, remove_contact_from_document>("remove_contact_from_document",
                                                         "Remove contact from document", Effect::removes,
                                                         "Remove a contact from a document."),
    tool<ListVaultsRequest, list_vaults>("list_vaults", "List vaults", Effect::reads, "List all vaults."),
    tool<MoveDocumentToVaultRequest, move_document_to_vault>("move_document_to_vault", "Move document to vault",
                                                            Effect::changes, "Move a document to a different vault.")};
    std::ranges::sort(tools, {}, &Tool::name);
    return tools;
}

}  // namespace cartulo::mcp
