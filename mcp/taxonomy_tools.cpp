#include "taxonomy_tools.h"

#include <mutex>
#include <vector>

#include "cartulo/taxonomy.h"

namespace cartulo::mcp {

namespace {

std::string error_text(const Error& error) { return "Error: " + error.message; }

std::string answer(const Status& done, std::string success) {
    return done ? std::move(success) : error_text(done.error());
}

// An update field: absent keeps the stored value, null clears it.
FieldUpdate field_update(const Optional<std::string>& field) {
    if (field.is_absent()) return std::nullopt;
    return field.to_optional();
}

// "{count} {noun}:\n\n{items}", one item per line; "No {noun} found." for none.
template <class T>
std::string list_text(const Result<std::vector<T>>& list, std::string_view noun, std::string (*item)(const T&)) {
    if (!list) return error_text(list.error());
    if (list->empty()) return "No " + std::string(noun) + " found.";
    std::string out = std::to_string(list->size()) + " " + std::string(noun) + ":\n\n";
    for (size_t i = 0; i < list->size(); ++i) {
        if (i > 0) out += '\n';
        out += item((*list)[i]);
    }
    return out;
}

std::string tag_item(const Tag& t) {
    std::string color = t.color ? " (" + *t.color + ")" : "";
    return "- **" + t.name + "**" + color + " \u2014 " + std::to_string(t.doc_count) + " docs\n  ID: " + t.tag_id;
}

std::string category_item(const Category& c) {
    std::string icon = c.icon ? " " + *c.icon : "";
    std::string color = c.color ? " (" + *c.color + ")" : "";
    return "- **" + c.name + "**" + icon + color + "\n  ID: " + c.category_id;
}

// Only the e-mail address and the company are shown beside the name.
std::string contact_item(const Contact& c) {
    std::string parts;
    if (c.email) parts = "email: " + *c.email;
    if (c.company) parts += (parts.empty() ? "" : ", ") + ("company: " + *c.company);
    std::string details = parts.empty() ? "" : " \u2014 " + parts;
    return "- **" + c.name + "**" + details + "\n  ID: " + c.contact_id;
}

}  // namespace

// --- Tags --------------------------------------------------------------------------------

std::string list_tags(CartuloServer& server, const ListTagsRequest&) {
    std::lock_guard lock(server.db_mutex);
    return list_text(cartulo::list_tags(server.db), "tags", tag_item);
}

std::string create_tag(CartuloServer& server, const CreateTagRequest& req) {
    std::lock_guard lock(server.db_mutex);
    auto tag = cartulo::create_tag(server.db, req.name, req.color.to_optional());
    if (!tag) return error_text(tag.error());
    return "Tag '" + tag->name + "' created (ID: " + tag->tag_id + ").";
}

std::string update_tag(CartuloServer& server, const UpdateTagRequest& req) {
    std::lock_guard lock(server.db_mutex);
    auto tag = cartulo::update_tag(server.db, req.tag_id, req.name, field_update(req.color));
    if (!tag) return error_text(tag.error());
    return "Tag " + req.tag_id + " updated.";
}

std::string delete_tag(CartuloServer& server, const DeleteTagRequest& req) {
    std::lock_guard lock(server.db_mutex);
    return answer(cartulo::delete_tag(server.db, req.tag_id), "Tag " + req.tag_id + " deleted.");
}

std::string add_tag_to_document(CartuloServer& server, const DocTagRequest& req) {
    std::lock_guard lock(server.db_mutex);
    return answer(cartulo::add_tag_to_document(server.db, req.doc_id, req.tag_id),
                  "Tag " + req.tag_id + " added to document " + req.doc_id + ".");
}

std::string remove_tag_from_document(CartuloServer& server, const DocTagRequest& req) {
    std::lock_guard lock(server.db_mutex);
    return answer(cartulo::remove_tag_from_document(server.db, req.doc_id, req.tag_id),
                  "Tag " + req.tag_id + " removed from document " + req.doc_id + ".");
}

// --- Categories --------------------------------------------------------------------------

std::string list_categories(CartuloServer& server, const ListCategoriesRequest&) {
    std::lock_guard lock(server.db_mutex);
    return list_text(cartulo::list_categories(server.db), "categories", category_item);
}

std::string create_category(CartuloServer& server, const CreateCategoryRequest& req) {
    std::lock_guard lock(server.db_mutex);
    auto category = cartulo::create_category(server.db, req.name, req.icon.to_optional(), req.color.to_optional());
    if (!category) return error_text(category.error());
    return "Category '" + category->name + "' created (ID: " + category->category_id + ").";
}

std::string update_category(CartuloServer& server, const UpdateCategoryRequest& req) {
    std::lock_guard lock(server.db_mutex);
    return answer(cartulo::update_category(server.db, req.category_id, req.name, field_update(req.icon),
                                           field_update(req.color)),
                  "Category " + req.category_id + " updated.");
}

std::string delete_category(CartuloServer& server, const DeleteCategoryRequest& req) {
    std::lock_guard lock(server.db_mutex);
    return answer(cartulo::delete_category(server.db, req.category_id), "Category " + req.category_id + " deleted.");
}

// --- Contacts ----------------------------------------------------------------------------

std::string list_contacts(CartuloServer& server, const ListContactsRequest&) {
    std::lock_guard lock(server.db_mutex);
    return list_text(cartulo::list_contacts(server.db), "contacts", contact_item);
}

std::string create_contact(CartuloServer& server, const CreateContactRequest& req) {
    std::lock_guard lock(server.db_mutex);
    auto contact = cartulo::create_contact(server.db, req.name, req.email.to_optional(), req.phone.to_optional(),
                                           req.company.to_optional(), req.notes.to_optional());
    if (!contact) return error_text(contact.error());
    return "Contact '" + contact->name + "' created (ID: " + contact->contact_id + ").";
}

std::string update_contact(CartuloServer& server, const UpdateContactRequest& req) {
    std::lock_guard lock(server.db_mutex);
    return answer(cartulo::update_contact(server.db, req.contact_id, req.name, field_update(req.email),
                                          field_update(req.phone), field_update(req.company), field_update(req.notes)),
                  "Contact " + req.contact_id + " updated.");
}

std::string delete_contact(CartuloServer& server, const DeleteContactRequest& req) {
    std::lock_guard lock(server.db_mutex);
    return answer(cartulo::delete_contact(server.db, req.contact_id), "Contact " + req.contact_id + " deleted.");
}

std::string add_contact_to_document(CartuloServer& server, const DocContactRequest& req) {
    std::lock_guard lock(server.db_mutex);
    return answer(cartulo::add_contact_to_document(server.db, req.doc_id, req.contact_id),
                  "Contact " + req.contact_id + " linked to document " + req.doc_id + ".");
}

std::string remove_contact_from_document(CartuloServer& server, const DocContactRequest& req) {
    std::lock_guard lock(server.db_mutex);
    return answer(cartulo::remove_contact_from_document(server.db, req.doc_id, req.contact_id),
                  "Contact " + req.contact_id + " removed from document " + req.doc_id + ".");
}

}  // namespace cartulo::mcp
