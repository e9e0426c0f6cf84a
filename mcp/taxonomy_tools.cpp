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

// "{count} {noun}:\n\n{items}", one item per line; "No {noun} found." for none. Items are
// appended in place: contact lists run to tens of kilobytes.
template <class T>
std::string list_text(const Result<std::vector<T>>& list, std::string_view noun,
                      void (*append_item)(std::string&, const T&)) {
    if (!list) return error_text(list.error());
    if (list->empty()) return "No " + std::string(noun) + " found.";
    std::string out = std::to_string(list->size()) + " " + std::string(noun) + ":\n";
    for (const T& record : *list) {
        out += '\n';
        append_item(out, record);
    }
    return out;
}

// "- **{name}**{rest}\n  ID: {id}"
void append_item(std::string& out, const std::string& name, std::string_view rest, const std::string& id) {
    out.append("- **").append(name).append("**").append(rest).append("\n  ID: ").append(id);
}

void append_tag(std::string& out, const Tag& t) {
    std::string rest;
    if (t.color) rest.append(" (").append(*t.color).append(")");
    rest.append(" \u2014 ").append(std::to_string(t.doc_count)).append(" docs");
    append_item(out, t.name, rest, t.tag_id);
}

void append_category(std::string& out, const Category& c) {
    std::string rest;
    if (c.icon) rest.append(" ").append(*c.icon);
    if (c.color) rest.append(" (").append(*c.color).append(")");
    append_item(out, c.name, rest, c.category_id);
}

// Only the e-mail address and the company are shown beside the name.
void append_contact(std::string& out, const Contact& c) {
    std::string rest;
    if (c.email) rest.append(" \u2014 email: ").append(*c.email);
    if (c.company) rest.append(c.email ? ", " : " \u2014 ").append("company: ").append(*c.company);
    append_item(out, c.name, rest, c.contact_id);
}

}  // namespace

// --- Tags --------------------------------------------------------------------------------

std::string list_tags(CartuloServer& server, const ListTagsRequest&) {
    std::lock_guard lock(server.db_mutex);
    return list_text(cartulo::list_tags(server.db), "tags", append_tag);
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
    return list_text(cartulo::list_categories(server.db), "categories", append_category);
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
    return list_text(cartulo::list_contacts(server.db), "contacts", append_contact);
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
