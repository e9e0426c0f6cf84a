// Builds the demo vault that scripts/run.sh starts on when there is no Cartulo database on
// the machine: a new database brought up by the migrations, a handful of everyday documents
// with tags, contacts and categories, and the recognised pages that cartulo-ocr produced for
// the sample files (one JSON result per document, optional).
//
//   cartulo-demo-vault <new database> [<doc_id>=<cartulo-ocr result file>]...
//
// --help prints the usage; arguments that do not fit it end the program with status 2.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "cartulo/db.h"
#include "cartulo/vault.h"

namespace {

using cartulo::Connection;

// Status 20 is processed and reviewed; 4 alone leaves a document in the inbox.
constexpr std::string_view demo_rows = R"sql(
INSERT INTO vaults (vault_id, name, created_at, is_default) VALUES
  ('default', 'Demo vault', '2025-01-06T09:00:00Z', 1),
  ('4b6f0c2e-7d1a-4c55-9e3b-2f8a6d1c0b71', 'Archive', '2025-01-06T09:00:00Z', 0);
INSERT INTO categories (category_id, name, icon, color, sort_order) VALUES
  ('c1a7e3d2-5b4f-4e8a-9c21-0d6b3f7a8e11', 'Invoices', 'receipt', '#2e7d32', 1),
  ('c2b8f4e3-6c5a-4f9b-8d32-1e7c4a8b9f22', 'Contracts', 'signature', '#1565c0', 2),
  ('c3c9a5f4-7d6b-4a0c-9e43-2f8d5b9c0a33', 'Health', 'heart', '#c62828', 3);
INSERT INTO tags (tag_id, name, color, created_at) VALUES
  ('7a1e2b3c-4d5e-4f60-8a71-b2c3d4e5f601', 'home', '#8d6e63', '2025-01-06T09:00:00Z'),
  ('7a1e2b3c-4d5e-4f60-8a71-b2c3d4e5f602', 'tax 2024', '#f9a825', '2025-01-06T09:00:00Z'),
  ('7a1e2b3c-4d5e-4f60-8a71-b2c3d4e5f603', 'energy', '#ef6c00', '2025-01-06T09:00:00Z'),
  ('7a1e2b3c-4d5e-4f60-8a71-b2c3d4e5f604', 'insurance', '#5e35b1', '2025-01-06T09:00:00Z');
INSERT INTO contacts (contact_id, name, email, phone, company, notes, created_at) VALUES
  ('5c0f1e2d-3b4a-4c5d-9e6f-7a8b9c0d1e01', 'Northwind Energy', 'billing@northwind.example', '+31 20 555 0101',
   'Northwind Energy B.V.', 'Electricity and gas since 2022', '2025-01-06T09:00:00Z'),
  ('5c0f1e2d-3b4a-4c5d-9e6f-7a8b9c0d1e02', 'Maria Jansen', 'maria.jansen@example.org', NULL, NULL,
   'Landlady of the flat on Keizersgracht', '2025-01-06T09:00:00Z'),
  ('5c0f1e2d-3b4a-4c5d-9e6f-7a8b9c0d1e03', 'Dr. Pieter de Vries', NULL, '+31 20 555 0199', 'Tandartspraktijk Centrum',
   NULL, '2025-01-06T09:00:00Z');
INSERT INTO documents (doc_id, vault_id, filename, ext, relative_path, size, content_type, created_at, modified_at,
                       imported_at, status, title, summary, category_id, is_favorite) VALUES
  ('d0c1a2b3-c4d5-4e6f-8a9b-0c1d2e3f4a01', 'default', 'northwind-invoice-2024-11.pdf', 'pdf',
   'documents/northwind-invoice-2024-11.pdf', 48213, 'application/pdf', '2024-12-02T08:15:00Z',
   '2024-12-02T08:15:00Z', '2024-12-03T19:40:12Z', 20, 'Energy invoice November 2024',
   'Monthly electricity and gas invoice, EUR 142.37 due 16 December 2024.', 'c1a7e3d2-5b4f-4e8a-9c21-0d6b3f7a8e11', 0),
  ('d0c1a2b3-c4d5-4e6f-8a9b-0c1d2e3f4a02', 'default', 'rental-agreement-keizersgracht.pdf', 'pdf',
   'documents/rental-agreement-keizersgracht.pdf', 193577, 'application/pdf', '2023-03-14T10:00:00Z',
   '2023-03-14T10:00:00Z', '2024-12-03T19:41:05Z', 20, 'Rental agreement Keizersgracht 112',
   'Two-page lease from 1 April 2023, monthly rent EUR 1,450, three months notice.',
   'c2b8f4e3-6c5a-4f9b-8d32-1e7c4a8b9f22', 1),
  ('d0c1a2b3-c4d5-4e6f-8a9b-0c1d2e3f4a03', 'default', 'dentist-receipt.png', 'png', 'documents/dentist-receipt.png',
   88120, 'image/png', '2024-10-21T14:30:00Z', '2024-10-21T14:30:00Z', '2024-12-03T19:42:47Z', 4, NULL, NULL,
   'c3c9a5f4-7d6b-4a0c-9e43-2f8d5b9c0a33', 0),
  ('d0c1a2b3-c4d5-4e6f-8a9b-0c1d2e3f4a04', 'default', 'tax-return-2024-notes.txt', 'txt',
   'documents/tax-return-2024-notes.txt', 2210, 'text/plain', '2025-01-05T21:10:00Z', '2025-01-05T21:10:00Z',
   '2025-01-06T08:55:31Z', 20, 'Tax return 2024 checklist', 'What to gather before filing the 2024 return.', NULL, 0),
  ('d0c1a2b3-c4d5-4e6f-8a9b-0c1d2e3f4a05', 'default', 'home-insurance-policy.pdf', 'pdf',
   'documents/home-insurance-policy.pdf', 120344, 'application/pdf', '2024-01-15T09:00:00Z',
   '2024-01-15T09:00:00Z', '2024-12-03T19:43:10Z', 20, 'Home contents insurance policy', NULL, NULL, 0),
  ('d0c1a2b3-c4d5-4e6f-8a9b-0c1d2e3f4a06', '4b6f0c2e-7d1a-4c55-9e3b-2f8a6d1c0b71', 'old-phone-contract.pdf', 'pdf',
   'documents/old-phone-contract.pdf', 65001, 'application/pdf', '2019-06-01T12:00:00Z', '2019-06-01T12:00:00Z',
   '2024-12-03T19:44:00Z', 20, 'Mobile phone contract 2019', NULL, 'c2b8f4e3-6c5a-4f9b-8d32-1e7c4a8b9f22', 0);
UPDATE documents SET deleted_at = '2024-12-20T10:00:00Z' WHERE doc_id = 'd0c1a2b3-c4d5-4e6f-8a9b-0c1d2e3f4a05';
INSERT INTO document_tags (doc_id, tag_id) VALUES
  ('d0c1a2b3-c4d5-4e6f-8a9b-0c1d2e3f4a01', '7a1e2b3c-4d5e-4f60-8a71-b2c3d4e5f603'),
  ('d0c1a2b3-c4d5-4e6f-8a9b-0c1d2e3f4a01', '7a1e2b3c-4d5e-4f60-8a71-b2c3d4e5f601'),
  ('d0c1a2b3-c4d5-4e6f-8a9b-0c1d2e3f4a01', '7a1e2b3c-4d5e-4f60-8a71-b2c3d4e5f602'),
  ('d0c1a2b3-c4d5-4e6f-8a9b-0c1d2e3f4a02', '7a1e2b3c-4d5e-4f60-8a71-b2c3d4e5f601'),
  ('d0c1a2b3-c4d5-4e6f-8a9b-0c1d2e3f4a03', '7a1e2b3c-4d5e-4f60-8a71-b2c3d4e5f602'),
  ('d0c1a2b3-c4d5-4e6f-8a9b-0c1d2e3f4a04', '7a1e2b3c-4d5e-4f60-8a71-b2c3d4e5f602'),
  ('d0c1a2b3-c4d5-4e6f-8a9b-0c1d2e3f4a05', '7a1e2b3c-4d5e-4f60-8a71-b2c3d4e5f604');
INSERT INTO document_contacts (doc_id, contact_id) VALUES
  ('d0c1a2b3-c4d5-4e6f-8a9b-0c1d2e3f4a01', '5c0f1e2d-3b4a-4c5d-9e6f-7a8b9c0d1e01'),
  ('d0c1a2b3-c4d5-4e6f-8a9b-0c1d2e3f4a02', '5c0f1e2d-3b4a-4c5d-9e6f-7a8b9c0d1e02'),
  ('d0c1a2b3-c4d5-4e6f-8a9b-0c1d2e3f4a03', '5c0f1e2d-3b4a-4c5d-9e6f-7a8b9c0d1e03');
)sql";

// Adds the pages of one cartulo-ocr result to `doc_id`.
bool add_pages(Connection& db, const std::string& doc_id, const std::filesystem::path& result_file) {
    std::ifstream in(result_file);
    auto pages = nlohmann::json::parse(std::istreambuf_iterator<char>(in), {}, nullptr, false);
    if (!pages.is_array()) {
        std::fprintf(stderr, "cartulo-demo-vault: %s holds no page results\n", result_file.c_str());
        return false;
    }
    for (const auto& page : pages) {
        auto insert = db.prepare(
            "INSERT INTO document_pages (doc_id, page_number, ocr_text, ocr_confidence, extracted_at) "
            "VALUES (?1, ?2, ?3, ?4, '2024-12-03T19:45:00Z')");
        if (!insert) return false;
        insert->bind(1, doc_id)
            .bind(2, page.value("pageNumber", int64_t{0}))
            .bind(3, page.value("text", std::string()))
            .bind(4, page.value("confidence", 0.0));
        if (!insert->execute()) return false;
    }
    return true;
}

constexpr const char* usage = "Usage: cartulo-demo-vault <new database> [<doc_id>=<cartulo-ocr result file>]...\n";

// Arguments that cannot be what the usage line asks for: a message and status 2.
int bad_arguments(const std::string& why) {
    std::fprintf(stderr, "cartulo-demo-vault: %s\n%s", why.c_str(), usage);
    return 2;
}

int run(std::span<char*> args) {
    for (std::string_view arg : args.subspan(1))
        if (arg == "--help") {
            std::printf("%s\nWrites the demo vault that scripts/run.sh serves on a machine without a Cartulo database:\n"
                        "a new database with a few documents, tags, contacts and categories, and the pages of\n"
                        "each given cartulo-ocr result as the recognised text of the document <doc_id>.\n",
                        usage);
            return 0;
        }
    if (args.size() < 2) return bad_arguments("no database named");
    for (std::string_view arg : args.subspan(1)) {
        if (arg.starts_with("-")) return bad_arguments("unknown option " + std::string(arg));
    }
    for (std::string_view pair : args.subspan(2)) {
        const size_t eq = pair.find('=');
        if (eq == 0 || eq == std::string_view::npos || eq + 1 == pair.size())
            return bad_arguments("expected <doc_id>=<cartulo-ocr result file>, got " + std::string(pair));
    }
    std::filesystem::path path = args[1];
    std::error_code error;
    if (std::filesystem::exists(path, error)) {
        std::fprintf(stderr, "cartulo-demo-vault: %s exists already\n", path.c_str());
        return 1;
    }
    if (std::filesystem::create_directories(path.parent_path().empty() ? "." : path.parent_path(), error);
        error) {
        std::fprintf(stderr, "cartulo-demo-vault: cannot create the folder of %s: %s\n", path.c_str(),
                     error.message().c_str());
        return 1;
    }
    auto db = cartulo::open_vault(path.string());
    if (!db) {
        std::fprintf(stderr, "cartulo-demo-vault: cannot create %s\n", path.c_str());
        return 1;
    }
    auto done = db->execute("BEGIN");
    for (const std::string& sql : cartulo::split_statements(demo_rows)) {
        if (done) done = db->execute(sql);
    }
    for (std::string_view pair : args.subspan(2)) {
        const size_t eq = pair.find('=');
        if (done && !add_pages(*db, std::string(pair.substr(0, eq)), std::string(pair.substr(eq + 1))))
            done = std::unexpected(cartulo::Error::invalid_argument("pages not added: " + std::string(pair)));
    }
    if (done) done = db->execute("COMMIT");
    if (!done) {
        std::fprintf(stderr, "cartulo-demo-vault: %s\n", done.error().message.c_str());
        std::filesystem::remove(path);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(std::span<char*>(argv, static_cast<size_t>(argc))); }
