// Placeholders until the store operations behind these tools land.
#include "taxonomy_tools.h"

namespace cartulo::mcp {

std::string list_tags(CartuloServer&, const ListTagsRequest&) { return "Error: not implemented yet."; }
std::string create_tag(CartuloServer&, const CreateTagRequest&) { return "Error: not implemented yet."; }
std::string update_tag(CartuloServer&, const UpdateTagRequest&) { return "Error: not implemented yet."; }
std::string delete_tag(CartuloServer&, const DeleteTagRequest&) { return "Error: not implemented yet."; }
std::string add_tag_to_document(CartuloServer&, const DocTagRequest&) { return "Error: not implemented yet."; }
std::string remove_tag_from_document(CartuloServer&, const DocTagRequest&) { return "Error: not implemented yet."; }
std::string list_categories(CartuloServer&, const ListCategoriesRequest&) { return "Error: not implemented yet."; }
std::string create_category(CartuloServer&, const CreateCategoryRequest&) { return "Error: not implemented yet."; }
std::string update_category(CartuloServer&, const UpdateCategoryRequest&) { return "Error: not implemented yet."; }
std::string delete_category(CartuloServer&, const DeleteCategoryRequest&) { return "Error: not implemented yet."; }
std::string list_contacts(CartuloServer&, const ListContactsRequest&) { return "Error: not implemented yet."; }
std::string create_contact(CartuloServer&, const CreateContactRequest&) { return "Error: not implemented yet."; }
std::string update_contact(CartuloServer&, const UpdateContactRequest&) { return "Error: not implemented yet."; }
std::string delete_contact(CartuloServer&, const DeleteContactRequest&) { return "Error: not implemented yet."; }
std::string add_contact_to_document(CartuloServer&, const DocContactRequest&) { return "Error: not implemented yet."; }
std::string remove_contact_from_document(CartuloServer&, const DocContactRequest&) { return "Error: not implemented yet."; }

}  // namespace cartulo::mcp
