// The vault's taxonomy: tags, contacts and categories, and the links of tags and contacts to
// documents. Each operation runs its statements on the caller's connection; an error is the
// failing statement's own SQLite error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cartulo/models.h"
#include "cartulo/nullable.h"
#include "cartulo/sqlite.h"
#include "cartulo/store.h"

namespace cartulo {

// One optional column of an update: absent keeps the stored value, null clears it to NULL,
// a value replaces it.
using FieldUpdate = Nullable<std::string>;

// Tags by name, each counting every link it has: documents in the trash and in every vault.
// The counts come through what the handle keeps.
Result<Page<Tag>> list_tags(Store& store, Window window = {});
Result<Tag> create_tag(Connection& db, std::string_view name, const std::optional<std::string>& color);
// The tag as stored afterwards, with its link count; Error::no_rows when no tag has `tag_id`.
Result<Tag> update_tag(Connection& db, std::string_view tag_id, std::string_view name, const FieldUpdate& color);
// Removes the tag and its links together; a missing tag is no error.
Status delete_tag(Connection& db, std::string_view tag_id);
// Linking twice is no error; an unknown document or tag fails the foreign key.
Status add_tag_to_document(Connection& db, std::string_view doc_id, std::string_view tag_id);
Status remove_tag_from_document(Connection& db, std::string_view doc_id, std::string_view tag_id);

// Contacts by name; names need not be unique, and contacts sharing one keep their order from
// window to window. The contacts are those the handle keeps, valid until its next call: a
// listing of hundreds costs no copy of them.
Result<PageView<Contact>> list_contacts(Store& store, Window window = {});
Result<Contact> create_contact(Connection& db, std::string_view name, const std::optional<std::string>& email,
                               const std::optional<std::string>& phone, const std::optional<std::string>& company,
                               const std::optional<std::string>& notes);
// A missing contact is no error. Brand and logo columns are left alone.
Status update_contact(Connection& db, std::string_view contact_id, std::string_view name, const FieldUpdate& email,
                      const FieldUpdate& phone, const FieldUpdate& company, const FieldUpdate& notes);
Status delete_contact(Connection& db, std::string_view contact_id);
Status add_contact_to_document(Connection& db, std::string_view doc_id, std::string_view contact_id);
Status remove_contact_from_document(Connection& db, std::string_view doc_id, std::string_view contact_id);

// Categories by sort order, then name, each counting the documents of every vault that are
// not in the trash, counted through what the handle keeps.
Result<Page<Category>> list_categories(Store& store, Window window = {});
// Placed after the last category: the highest sort order plus one.
Result<Category> create_category(Connection& db, std::string_view name, const std::optional<std::string>& icon,
                                 const std::optional<std::string>& color);
// A missing category is no error; the sort order is left alone.
Status update_category(Connection& db, std::string_view category_id, std::string_view name, const FieldUpdate& icon,
                       const FieldUpdate& color);
// Unsets the category on its documents (trashed ones too) and removes it, together.
Status delete_category(Connection& db, std::string_view category_id);

}  // namespace cartulo
