// Handlers of the tag, contact and category tools. Each runs on a connection whose lock the
// server holds for the whole call and returns the answer text; failures are words in that text.
#pragma once

#include <string>

#include "records.h"
#include "tool_context.h"

namespace cartulo::mcp {

std::string list_tags(ToolContext& context, const ListTagsRequest& req);
std::string create_tag(ToolContext& context, const CreateTagRequest& req);
std::string update_tag(ToolContext& context, const UpdateTagRequest& req);
std::string delete_tag(ToolContext& context, const DeleteTagRequest& req);
std::string add_tag_to_document(ToolContext& context, const DocTagRequest& req);
std::string remove_tag_from_document(ToolContext& context, const DocTagRequest& req);

std::string list_categories(ToolContext& context, const ListCategoriesRequest& req);
std::string create_category(ToolContext& context, const CreateCategoryRequest& req);
std::string update_category(ToolContext& context, const UpdateCategoryRequest& req);
std::string delete_category(ToolContext& context, const DeleteCategoryRequest& req);

std::string list_contacts(ToolContext& context, const ListContactsRequest& req);
std::string create_contact(ToolContext& context, const CreateContactRequest& req);
std::string update_contact(ToolContext& context, const UpdateContactRequest& req);
std::string delete_contact(ToolContext& context, const DeleteContactRequest& req);
std::string add_contact_to_document(ToolContext& context, const DocContactRequest& req);
std::string remove_contact_from_document(ToolContext& context, const DocContactRequest& req);

}  // namespace cartulo::mcp
