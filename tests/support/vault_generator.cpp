#include "vault_generator.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "cartulo/db.h"
#include "cartulo/embeddings.h"
#include "document_row.h"
#include "rng.h"

namespace cartulo::testing {

namespace {

constexpr std::array<std::string_view, 96> kWords{
    "invoice", "payment", "account", "contract", "insurance", "policy", "tax", "return", "receipt", "statement",
    "bank", "loan", "mortgage", "rent", "lease", "salary", "pension", "health", "doctor", "hospital",
    "school", "report", "certificate", "warranty", "manual", "ticket", "travel", "hotel", "flight", "booking",
    "electricity", "water", "gas", "internet", "phone", "subscription", "renewal", "notice", "reminder", "deadline",
    "amount", "total", "balance", "due", "date", "period", "annual", "monthly", "quarter", "summary",
    "customer", "number", "reference", "address", "street", "city", "postal", "code", "country", "signature",
    "the", "of", "and", "to", "in", "for", "on", "with", "by", "from",
    "please", "find", "attached", "your", "our", "this", "that", "is", "are", "will",
    "be", "paid", "received", "sent", "issued", "valid", "until", "after", "before", "within",
    "days", "terms", "conditions", "service", "charges", "credit"};

constexpr std::array<std::string_view, 24> kNames{
    "Anna", "Ben", "Clara", "David", "Eva", "Felix", "Greta", "Hugo", "Ida", "Jonas", "Klara", "Lukas",
    "Mia", "Noah", "Olga", "Paul", "Rosa", "Simon", "Tina", "Ulrich", "Vera", "Walter", "Xenia", "Yusuf"};

constexpr std::array<std::string_view, 16> kCompanies{
    "Energy", "Telecom", "Insurance", "Bank", "Health", "Motors", "Housing", "Water",
    "Travel", "Logistics", "Books", "Foods", "Media", "Software", "Clinic", "Office"};

struct FileType {
    std::string_view ext, content_type;
    bool scanned;  // carries recognised pages
    int weight;    // percent of documents
};
constexpr std::array<FileType, 9> kTypes{{{"pdf", "application/pdf", true, 40},
                                          {"jpg", "image/jpeg", true, 12},
                                          {"png", "image/png", true, 8},
                                          {"txt", "text/plain", false, 10},
                                          {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", false, 10},
                                          {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", false, 8},
                                          {"eml", "message/rfc822", false, 6},
                                          {"md", "text/markdown", false, 4},
                                          {"zip", "application/zip", false, 2}}};

// Words of a letterhead or a total line: in skewed vaults each is on about a third of the pages
// and in no title or summary.
constexpr std::array<std::string_view, 4> kCommonWords{"northwind", "iban", "vat", "gmbh"};

// Draws from 0 to n - 1, k with weight 1 / (k + 1): the first few take most of the draws. Plain
// division keeps the draws the same on every platform, which a power function may not.
class Zipf {
public:
    explicit Zipf(size_t n) {
        double sum = 0;
        for (size_t k = 0; k < n; ++k) cumulative_.push_back(sum += 1.0 / static_cast<double>(k + 1));
    }
    size_t pick(Rng& rng) const {
        const double u = static_cast<double>(rng.next() >> 11) * 0x1.0p-53 * cumulative_.back();
        auto at = std::upper_bound(cumulative_.begin(), cumulative_.end(), u);
        return std::min(static_cast<size_t>(at - cumulative_.begin()), cumulative_.size() - 1);
    }

private:
    std::vector<double> cumulative_;
};

const FileType& pick_type(Rng& rng) {
    int64_t roll = rng.below(100);
    for (const auto& t : kTypes) {
        if (roll < t.weight) return t;
        roll -= t.weight;
    }
    return kTypes[0];
}

// A version 4 UUID drawn from the generator, so identifiers repeat from run to run.
std::string uuid(Rng& rng) {
    uint64_t hi = rng.next(), lo = rng.next();
    hi = (hi & ~0xf000ull) | 0x4000ull;
    lo = (lo & ~(0xc0ull << 56)) | (0x80ull << 56);
    char buf[37];
    std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                  static_cast<unsigned>((hi >> 16) & 0xffff), static_cast<unsigned>(hi & 0xffff),
                  static_cast<unsigned>(lo >> 48), static_cast<unsigned long long>(lo & 0xffffffffffffull));
    return buf;
}

// RFC 3339 time `seconds` after 2015-01-01T00:00:00Z, months taken as 28 days to stay valid.
std::string timestamp(int64_t seconds) {
    int64_t days = seconds / 86400, rest = seconds % 86400;
    int64_t year = 2015 + days / (12 * 28), month = 1 + (days / 28) % 12, day = 1 + days % 28;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(rest / 3600),
                  static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
    return buf;
}

std::string words(Rng& rng, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i) out += ' ';
        out += kWords[rng.below(kWords.size())];
    }
    return out;
}

// About 120 words in sentences of 8 to 16 words.
std::string prose(Rng& rng) {
    std::string out;
    while (out.size() < 700) {
        std::string sentence = words(rng, 8 + static_cast<int>(rng.below(9)));
        sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
        out += sentence;
        out += ". ";
    }
    out.pop_back();
    return out;
}

// A page of prose; in a skewed vault each common word is added to about a third of the pages.
std::string page_text(Rng& rng, bool skewed) {
    std::string text = prose(rng);
    if (!skewed) return text;
    std::string extra;
    for (auto word : kCommonWords)
        if (rng.chance(33)) extra += " " + std::string(word);
    if (!extra.empty()) text += " Ref" + extra + ".";
    return text;
}

// The title column: three words, or for a skewed vault now and then empty or very long.
std::optional<std::string> title(Rng& rng, bool skewed) {
    if (skewed && rng.chance(5)) return rng.chance(60) ? std::string() : words(rng, 300);
    if (rng.chance(70)) return words(rng, 3);
    return std::nullopt;
}

// Runs a bound insert and readies it for the next row's bindings.
Status run(Statement& stmt) {
    auto done = stmt.execute();
    stmt.reset();
    if (!done) return std::unexpected(done.error());
    return {};
}

Status fill(Connection& db, const VaultShape& shape) {
    Rng rng(20240601);
    const std::string created = "2015-01-01T00:00:00Z";
    if (auto s = db.execute("INSERT INTO vaults (vault_id, name, created_at, is_default, icon) "
                            "VALUES ('default', 'Personal', '2015-01-01T00:00:00Z', 1, 'folder')");
        !s)
        return s;

    std::vector<std::string> tag_ids, contact_ids, category_ids;
    auto tag = db.prepare("INSERT INTO tags (tag_id, name, color, created_at) VALUES (?1, ?2, ?3, ?4)");
    if (!tag) return std::unexpected(tag.error());
    for (int i = 0; i < shape.tags; ++i) {
        tag_ids.push_back(uuid(rng));
        char color[8];
        std::snprintf(color, sizeof color, "#%06llx", static_cast<unsigned long long>(rng.below(0x1000000)));
        tag->bind(1, tag_ids.back()).bind(2, std::string(kWords[i % kWords.size()]) + "-" + std::to_string(i));
        tag->bind(3, std::string_view(color)).bind(4, created);
        if (auto s = run(*tag); !s) return s;
    }
    auto contact = db.prepare(
        "INSERT INTO contacts (contact_id, name, email, company, created_at) VALUES (?1, ?2, ?3, ?4, ?5)");
    if (!contact) return std::unexpected(contact.error());
    for (int i = 0; i < shape.contacts; ++i) {
        contact_ids.push_back(uuid(rng));
        std::string company(kCompanies[rng.below(kCompanies.size())]);
        std::string name = std::string(kNames[i % kNames.size()]) + " " + company + " " + std::to_string(i);
        contact->bind(1, contact_ids.back()).bind(2, name);
        contact->bind(3, "contact" + std::to_string(i) + "@example.org").bind(4, company).bind(5, created);
        if (auto s = run(*contact); !s) return s;
    }
    auto category = db.prepare("INSERT INTO categories (category_id, name, sort_order) VALUES (?1, ?2, ?3)");
    if (!category) return std::unexpected(category.error());
    for (int i = 0; i < shape.categories; ++i) {
        category_ids.push_back(uuid(rng));
        category->bind(1, category_ids.back()).bind(2, std::string(kCompanies[i % kCompanies.size()]) + " files");
        category->bind(3, int64_t{i});
        if (auto s = run(*category); !s) return s;
    }

    auto doc = prepare_insert(db);
    auto page = db.prepare(
        "INSERT INTO document_pages (doc_id, page_number, ocr_text, ocr_confidence, extracted_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5)");
    auto doc_tag = db.prepare("INSERT OR IGNORE INTO document_tags (doc_id, tag_id) VALUES (?1, ?2)");
    auto doc_contact = db.prepare("INSERT OR IGNORE INTO document_contacts (doc_id, contact_id) VALUES (?1, ?2)");
    for (auto* s : {&doc, &page, &doc_tag, &doc_contact})
        if (!*s) return std::unexpected(s->error());

    const Zipf tag_law(tag_ids.size()), contact_law(contact_ids.size());
    for (int64_t i = 0; i < shape.documents; ++i) {
        const FileType& type = pick_type(rng);
        std::string id = uuid(rng);
        std::string stem = words(rng, 2);
        for (char& c : stem)
            if (c == ' ') c = '_';
        std::string filename = stem + "_" + std::to_string(i) + "." + std::string(type.ext);
        // Imports spread over about nine years, one every few minutes on average.
        int64_t imported = i * 2800 + rng.below(2800);
        int64_t status = 4 | 16;
        if (rng.chance(8)) status &= ~int64_t{16};                 // in the inbox
        if (type.scanned && rng.chance(3)) status &= ~int64_t{4};  // still being recognised
        // Each field drawn in turn: the order of the draws fixes the vault.
        DocumentRow row{.doc_id = id, .vault_id = "default", .filename = filename, .ext = std::string(type.ext),
                        .relative_path = "files/" + filename, .size = 1000 + rng.below(5'000'000),
                        .content_type = std::string(type.content_type)};
        row.created_at = row.modified_at = timestamp(std::max<int64_t>(0, imported - rng.below(86400 * 30)));
        row.imported_at = timestamp(imported);
        row.status = status;
        if (rng.chance(2)) row.deleted_at = timestamp(imported + 86400);
        row.is_favorite = rng.chance(5);
        if (rng.chance(50)) row.category_id = category_ids[rng.below(category_ids.size())];
        row.title = title(rng, shape.skewed);
        if (rng.chance(60)) row.summary = words(rng, 20);
        if (auto s = insert(*doc, row); !s) return s;

        if (type.scanned) {
            for (int p = 1; p <= shape.pages_per_scan; ++p) {
                page->bind(1, id).bind(2, int64_t{p}).bind(3, page_text(rng, shape.skewed));
                page->bind(4, 0.5 + static_cast<double>(rng.below(50)) / 100).bind(5, timestamp(imported + 60));
                if (auto s = run(*page); !s) return s;
            }
        }
        auto pick = [&](const std::vector<std::string>& ids, const Zipf& law) -> const std::string& {
            return ids[shape.skewed ? law.pick(rng) : static_cast<size_t>(rng.below(ids.size()))];
        };
        auto link_tag = [&](const std::string& tag_id) {
            doc_tag->bind(1, id).bind(2, tag_id);
            return run(*doc_tag);
        };
        for (int64_t n = rng.below(4); n > 0; --n)
            if (auto s = link_tag(pick(tag_ids, tag_law)); !s) return s;
        // A few documents tagged with nearly everything, 50 tags and more.
        if (shape.skewed && rng.chance(1))
            for (int64_t n = 60 + rng.below(30); n > 0; --n)
                if (auto s = link_tag(tag_ids[rng.below(tag_ids.size())]); !s) return s;
        for (int64_t n = rng.below(3); n > 0; --n) {
            doc_contact->bind(1, id).bind(2, pick(contact_ids, contact_law));
            if (auto s = run(*doc_contact); !s) return s;
        }
    }
    return {};
}

}  // namespace

Status generate_vault(const std::string& path, const VaultShape& shape) {
    if (std::filesystem::exists(path))
        return std::unexpected(Error::invalid_argument(path + " already exists"));
    auto db = init_db(path);
    if (!db) return std::unexpected(db.error());
    if (auto s = init_vector_tables(*db); !s) return s;
    if (auto s = db->execute("BEGIN"); !s) return s;
    if (auto s = fill(*db, shape); !s) return s;
    return db->execute("COMMIT");
}

}  // namespace cartulo::testing
