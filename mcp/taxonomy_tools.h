// Handlers of the tag, contact and category tools. Each holds the connection lock for its
// whole body and returns the answer text; failures are words in that text.
#pragma once

#include <string>

#include "catalogue.h"
#include "server.h"

namespace cartulo::mcp {

std::string list_tags(CartuloServer& server, const ListTagsRequest& req);
std::string create_tag(CartuloServer& server, const CreateTagRequest& req);
std::string update_tag(CartuloServer& server, const UpdateTagRequest& req);
std::string delete_tag(CartuloServer& server, const DeleteTagRequest& req);
std::string add_tag_to_document(CartuloServer& server, const DocTagRequest& req);
std::string remove_tag_from_document(CartuloServer& server, const DocTagRequest& req);

std::string list_categories(CartuloServer& server, const ListCategoriesRequest& req);
std::string create_category(CartuloServer& server, const CreateCategoryRequest& req);
std::string update_category(CartuloServer& server, const UpdateCategoryRequest& req);
std::string delete_category(CartuloServer& server, const DeleteCategoryRequest& req);

std::string list_contacts(CartuloServer& server, const ListContactsRequest& req);
std::string create_contact(CartuloServer& server, const CreateContactRequest& req);
std::string update_contact(CartuloServer& server, const UpdateContactRequest& req);
std::string delete_contact(CartuloServer& server, const DeleteContactRequest& req);
std::string add_contact_to_document(CartuloServer& server, const DocContactRequest& req);
std::string remove_contact_from_document(CartuloServer& server, const DocContactRequest& req);

}  // namespace cartulo::mcp
