#include "taxonomy_tools.h"

#include <vector>

#include "cartulo/taxonomy.h"
#include "answers.h"
#include "paging.h"

namespace cartulo::mcp {

namespace {

std::string answer(const Status& done, std::string success) {
    return done ? std::move(success) : error_text(done.error());
}

// "{count} {noun}:\n\n{items}", one item per line; "No {noun} found." for none. Items are
// appended in place: contact lists run to tens of kilobytes.
template <class Request, class List, class T>
std::string list_text(List list, ToolContext& context, const Request& req,
                      std::string_view noun, std::string_view tool, void (*append_item)(std::string&, const T&)) {
    const Window window{offset_of(req.offset), limit_of(req.limit, -1)};
    auto records = list(context, window);
    if (!records) return error_text(records.error());
    if (records->empty()) return "No " + std::string(noun) + " found.";
    Entries entries;
    for (const T& record : *records) {
        entries.text() += '\n';
        append_item(entries.text(), record);
        entries.end_entry();
    }
    return fit_listing(std::move(entries), records->more, window.offset,
                       [&](size_t shown) { return std::to_string(shown) + " " + std::string(noun) + ":\n"; }, "\n\n",
                       tool)
        .text;
}

void append_tag(std::string& out, const Tag& t) {
    std::string rest;
    if (t.color) rest.append(" (").append(*t.color).append(")");
    rest.append(" \u2014 ").append(std::to_string(t.doc_count)).append(" docs");
    append_list_item(out, t.name, rest, t.tag_id);
}

void append_category(std::string& out, const Category& c) {
    std::string rest;
    if (c.icon) rest.append(" ").append(*c.icon);
    if (c.color) rest.append(" (").append(*c.color).append(")");
    append_list_item(out, c.name, rest, c.category_id);
}

// Only the e-mail address and the company are shown beside the name.
void append_contact(std::string& out, const Contact& c) {
    std::string rest;
    if (c.email) rest.append(" \u2014 email: ").append(*c.email);
    if (c.company) rest.append(c.email ? ", " : " \u2014 ").append("company: ").append(*c.company);
    append_list_item(out, c.name, rest, c.contact_id);
}

}  // namespace

// --- Tags --------------------------------------------------------------------------------

std::string list_tags(ToolContext& context, const ListTagsRequest& req) {
    return list_text([](ToolContext& c, Window w) { return cartulo::list_tags(c.store, w); }, context, req, "tags", "list_tags", append_tag);
}

std::string create_tag(ToolContext& context, const CreateTagRequest& req) {
    auto tag = cartulo::create_tag(context.db(), req.name, req.color.to_optional());
    if (!tag) return error_text(tag.error());
    return "Tag '" + tag->name + "' created (ID: " + tag->tag_id + ").";
}

std::string update_tag(ToolContext& context, const UpdateTagRequest& req) {
    auto tag = cartulo::update_tag(context.db(), req.tag_id, req.name, req.color);
    if (!tag) return error_text(tag.error());
    return "Tag " + req.tag_id + " updated.";
}

std::string delete_tag(ToolContext& context, const DeleteTagRequest& req) {
    return answer(cartulo::delete_tag(context.db(), req.tag_id), "Tag " + req.tag_id + " deleted.");
}

std::string add_tag_to_document(ToolContext& context, const DocTagRequest& req) {
    return answer(cartulo::add_tag_to_document(context.db(), req.doc_id, req.tag_id),
                  "Tag " + req.tag_id + " added to document " + req.doc_id + ".");
}

std::string remove_tag_from_document(ToolContext& context, const DocTagRequest& req) {
    return answer(cartulo::remove_tag_from_document(context.db(), req.doc_id, req.tag_id),
                  "Tag " + req.tag_id + " removed from document " + req.doc_id + ".");
}

// --- Categories --------------------------------------------------------------------------

std::string list_categories(ToolContext& context, const ListCategoriesRequest& req) {
    return list_text([](ToolContext& c, Window w) { return cartulo::list_categories(c.store, w); }, context, req, "categories", "list_categories", append_category);
}

std::string create_category(ToolContext& context, const CreateCategoryRequest& req) {
    auto category = cartulo::create_category(context.db(), req.name, req.icon.to_optional(), req.color.to_optional());
    if (!category) return error_text(category.error());
    return "Category '" + category->name + "' created (ID: " + category->category_id + ").";
}

std::string update_category(ToolContext& context, const UpdateCategoryRequest& req) {
    return answer(cartulo::update_category(context.db(), req.category_id, req.name, req.icon,
                                           req.color),
                  "Category " + req.category_id + " updated.");
}

std::string delete_category(ToolContext& context, const DeleteCategoryRequest& req) {
    return answer(cartulo::delete_category(context.db(), req.category_id), "Category " + req.category_id + " deleted.");
}

// --- Contacts ----------------------------------------------------------------------------

std::string list_contacts(ToolContext& context, const ListContactsRequest& req) {
    return list_text([](ToolContext& c, Window w) { return cartulo::list_contacts(c.store, w); }, context, req, "contacts", "list_contacts", append_contact);
}

std::string create_contact(ToolContext& context, const CreateContactRequest& req) {
    auto contact = cartulo::create_contact(context.db(), req.name, req.email.to_optional(), req.phone.to_optional(),
                                           req.company.to_optional(), req.notes.to_optional());
    if (!contact) return error_text(contact.error());
    return "Contact '" + contact->name + "' created (ID: " + contact->contact_id + ").";
}

std::string update_contact(ToolContext& context, const UpdateContactRequest& req) {
    return answer(cartulo::update_contact(context.db(), req.contact_id, req.name, req.email,
                                          req.phone, req.company, req.notes),
                  "Contact " + req.contact_id + " updated.");
}

std::string delete_contact(ToolContext& context, const DeleteContactRequest& req) {
    return answer(cartulo::delete_contact(context.db(), req.contact_id), "Contact " + req.contact_id + " deleted.");
}

std::string add_contact_to_document(ToolContext& context, const DocContactRequest& req) {
    return answer(cartulo::add_contact_to_document(context.db(), req.doc_id, req.contact_id),
                  "Contact " + req.contact_id + " linked to document " + req.doc_id + ".");
}

std::string remove_contact_from_document(ToolContext& context, const DocContactRequest& req) {
    return answer(cartulo::remove_contact_from_document(context.db(), req.doc_id, req.contact_id),
                  "Contact " + req.contact_id + " removed from document " + req.doc_id + ".");
}

}  // namespace cartulo::mcp
