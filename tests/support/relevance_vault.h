// The relevance vault: a household's archive of a few hundred documents in English, Dutch,
// German and French (invoices, contracts, payslips, statements, policies, letters, receipts,
// manuals), written deterministically so that the relevance requests can name the documents a
// person would accept. Every text, company, person and number in it is invented.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cartulo/error.h"
#include "cartulo/sqlite.h"
#include "document_row.h"

namespace cartulo::testing {

// The vault the relevance documents live in.
inline constexpr std::string_view relevance_vault_id = "home";

// One document with what is linked to it. Its doc_id reads "<language>-<kind>-<yyyy>-<mm>"
// (a document's own month, so that a request can accept "every energy invoice of 2022" as
// "*-energy-2022-*"), with a suffix where a series has two documents in one month.
struct RelevanceDocument {
    DocumentRow row;
    std::vector<std::string> pages;  // none for a document known only by its file name
    std::vector<std::string> tags;
    std::optional<std::string> contact;
};

// The documents, the same on every run and platform.
std::vector<RelevanceDocument> relevance_documents();

// Writes the vault row, the documents, their pages, tags, contacts and categories into `db`,
// a database migrated to the current version.
Status write_relevance_vault(Connection& db, const std::vector<RelevanceDocument>& documents);

}  // namespace cartulo::testing
