// The plain statements that the benchmarks time the server's tools against: run directly
// through SQLite, and recorded as they run, so that another SQLite (or the peer server) can run
// the very same ones.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string>
#include <vector>

#include "cartulo/queries.h"

namespace cartulo::bench {

struct PlainStatement {
    std::string sql;
    std::vector<std::string> params;
};
// While set, run_sql adds each statement it runs here.
extern std::vector<PlainStatement>* recording;

// The floor: prepare, bind text parameters, step every row reading each column as text.
// Returns the first column of every row, which the next statement may need.
std::vector<std::string> run_sql(sqlite3* db, const std::string& sql, const std::vector<std::string>& params);

// The first column of the first row; ends the program when there is none.
std::string text_of(sqlite3* db, const char* sql);

// The listing's two plain statements: the page of documents, then the tags of all of them.
void list_floor(sqlite3* db, DocumentFilter filter);

// get_document's: the document, its tags, its contacts, its pages.
void get_document_floor(sqlite3* db, const std::string& doc_id);

// The search's plain statements for `places` (the tool's 20, plus its offset when paging), leg
// after leg while places are left, as the server runs them: the metadata rows, the page hits,
// documents by a tag's name, by every word in their fields, by every word (or its longer forms)
// on a page; then one lookup of the documents the later legs name.
void search_floor(sqlite3* db, const std::string& vault, const std::string& query, size_t places = 20);

// The floor of any ranked search for any of `words` on this index: one full-text statement,
// the words quoted and joined by OR, ordered by rank, LIMIT 20.
void any_word_floor(sqlite3* db, const std::vector<std::string>& words);

}  // namespace cartulo::bench
