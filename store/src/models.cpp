#include "cartulo/models.h"

namespace cartulo {

Result<Document> document_from_row(const Row& row) { return read_columns<Document>(row); }

namespace {

// The record's columns from `first`, then its document count.
template <class Record>
Result<Record> read_counted(const Row& row, int first) {
    auto record = read_columns<Record>(row, first);
    if (record)
        if (auto count = row.read(first + column_count<Record>(), record->doc_count); !count)
            return std::unexpected(count.error());
    return record;
}

}  // namespace

Result<Tag> tag_from_row(const Row& row, int first) { return read_counted<Tag>(row, first); }

Result<Contact> contact_from_row(const Row& row, int first) { return read_columns<Contact>(row, first); }

Result<Category> category_from_row(const Row& row, int first) { return read_counted<Category>(row, first); }

Result<SearchResult> search_result_from_row(const Row& row) { return read_columns<SearchResult>(row); }

}  // namespace cartulo
