// soak <calls> [vault db]: cartulo-mcp serving a long mixed session (listings, lookups,
// searches, updates, links added and removed, tags created and deleted) on a 10,000-document
// vault, eight calls in flight at a time. Prints the server's resident memory, open file
// descriptors and threads after the first 10,000 calls and at the end, and fails when memory
// grew by more than 10% in between, when descriptors or threads grew at all, or when any call
// failed. Without a vault path it generates one in a temporary folder, in memory where the
// machine has /dev/shm: the soak is about the server, and a disk's syncs would set its pace.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "stdio_peer.h"
#include "vault_generator.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int window = 8;          // calls in flight
constexpr int baseline_calls = 10000;
constexpr double allowed_growth = 1.10;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "soak: %s\n", why.c_str());
    std::exit(1);
}

struct Usage {
    long resident_kb = 0;
    long threads = 0;
    long descriptors = 0;
};

Usage usage_of(pid_t pid) {
    Usage u;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) u.resident_kb = std::atol(line.c_str() + 6);
        if (line.starts_with("Threads:")) u.threads = std::atol(line.c_str() + 8);
    }
    for ([[maybe_unused]] auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) ++u.descriptors;
    return u;
}

void print(const char* when, long calls, const Usage& u) {
    std::printf("%-22s %9ld calls  resident %7ld kB  threads %3ld  descriptors %3ld\n", when, calls, u.resident_kb,
                u.threads, u.descriptors);
    std::fflush(stdout);
}

// Identifiers to call with, read from the vault.
std::vector<std::string> column(const std::string& db_path, const char* sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) fail("cannot open the vault");
    std::vector<std::string> out;
    sqlite3_exec(
        db, sql,
        [](void* to, int, char** values, char**) {
            static_cast<std::vector<std::string>*>(to)->emplace_back(values[0] ? values[0] : "");
            return 0;
        },
        &out, nullptr);
    sqlite3_close(db);
    if (out.empty()) fail(std::string("nothing in the vault for ") + sql);
    return out;
}

struct Vault {
    std::vector<std::string> docs, tags, contacts, categories;
};

// The n-th call of the mix: mostly reads and searches, one in four a write that leaves the
// vault's size as it was (updates, and links added then removed again). The costly filtered
// listings come one round in five, so that a million calls fit in an afternoon.
std::pair<std::string, json> nth_call(const Vault& v, long n) {
    static const char* words[] = {"electricity", "insurance policy", "mortgage", "hospital", "invoice",
                                  "tax",         "lease",            "annual",   "warranty", "soak"};
    const std::string& doc = v.docs[n % v.docs.size()];
    const std::string& tag = v.tags[n % v.tags.size()];
    const bool rare_round = (n / 20) % 5 == 0;
    switch (n % 20) {
        case 0: return {"list_documents", json::object()};
        case 1: return {"get_document", {{"doc_id", doc}}};
        case 2: return {"search_documents", {{"query", words[n % 10]}}};
        case 3: return {"update_document", {{"doc_id", doc}, {"title", "soak " + std::to_string(n)}}};
        case 4: return {"get_document_tags", {{"doc_id", doc}}};
        case 5: return {"list_documents", {{"tag_id", tag}}};
        case 6: return {"add_tag_to_document", {{"doc_id", doc}, {"tag_id", v.tags[0]}}};
        case 7: return {"list_tags", json::object()};
        case 8: return {"search_documents", {{"query", words[(n / 20) % 10]}, {"limit", 5}}};
        case 9: return {"remove_tag_from_document", {{"doc_id", v.docs[(n - 3) % v.docs.size()]}, {"tag_id", v.tags[0]}}};
        case 10: return {"list_categories", json::object()};
        case 11:
            if (rare_round) return {"list_documents", {{"unreviewed_only", true}, {"sort_by", "filename"}}};
            return {"get_document", {{"doc_id", v.docs[(n * 7) % v.docs.size()]}}};
        case 12: return {"update_contact", {{"contact_id", v.contacts[0]}, {"name", "Soak " + std::to_string(n)}}};
        case 13: return {"update_category", {{"category_id", v.categories[0]}, {"name", "Soak " + std::to_string(n)}}};
        case 14: return {"list_vaults", json::object()};
        case 15:
            if (rare_round) return {"list_documents", {{"category_id", v.categories[n % v.categories.size()]}}};
            return {"get_document_tags", {{"doc_id", v.docs[(n * 3) % v.docs.size()]}}};
        case 16: return {"update_tag", {{"tag_id", v.tags[1]}, {"name", "soak-tag-" + std::to_string(n % 2)}}};
        case 17: return {"list_contacts", json::object()};
        case 18: return {"get_document", {{"doc_id", v.docs[(n * 11) % v.docs.size()]}}};
        default:
            if (rare_round) return {"list_documents", {{"favorites_only", true}}};
            return {"search_documents", {{"query", words[(n / 7) % 10]}, {"limit", 10}}};
    }
}

class Soak {
public:
    Soak(cartulo::testing::Peer& peer, const Vault& vault) : peer_(peer), vault_(vault) {}

    // Sends calls until `until` have been sent, keeping `window` in flight; waits for all.
    void run_to(long until) {
        while (sent_ < until) {
            if (sent_ - answered_ >= window) receive();
            auto [tool, arguments] = nth_call(vault_, sent_);
            send(tool, arguments);
            // Now and then a tag is made and deleted again, one call after the other.
            if (sent_ % 1000 == 0 && sent_ < until - 1) create_and_delete_tag();
        }
        while (answered_ < sent_) receive();
    }

    long sent() const { return sent_; }

private:
    void send(const std::string& tool, const json& arguments) {
        json request = {{"jsonrpc", "2.0"}, {"id", ++sent_}, {"method", "tools/call"},
                        {"params", {{"name", tool}, {"arguments", arguments}}}};
        peer_.send(request.dump());
    }

    std::string receive() {
        auto line = peer_.read_line();
        ++answered_;
        // The answer's text follows its id; a failed call is an error member or "Error: " text.
        constexpr std::string_view result = R"(,"result":{"content":[{"type":"text","text":")";
        auto text = line.find(result);
        if (text == std::string::npos || line.compare(text + result.size(), 6, "Error:") == 0)
            fail("call answered " + line.substr(0, 300));
        return line;
    }

    void create_and_delete_tag() {
        while (answered_ < sent_) receive();
        send("create_tag", {{"name", "soak-" + std::to_string(sent_)}});
        std::string created = receive();
        auto at = created.find("(ID: ");
        if (at == std::string::npos) fail("create_tag answered " + created);
        send("delete_tag", {{"tag_id", created.substr(at + 5, 36)}});
        receive();
    }

    cartulo::testing::Peer& peer_;
    const Vault& vault_;
    long sent_ = 0, answered_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: soak <cartulo-mcp program> <calls> [vault db]\n");
        return 2;
    }
    const std::string server = argv[1];
    const long calls = std::atol(argv[2]);
    if (calls < baseline_calls) fail("run at least " + std::to_string(baseline_calls) + " calls");

    fs::path scratch;
    std::string db_path;
    if (argc == 4) {
        db_path = argv[3];
    } else {
        std::string tmpl = (fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string()) +
                           "/cartulo-soak-XXXXXX";
        if (!mkdtemp(tmpl.data())) fail("cannot make a temporary folder");
        scratch = tmpl;
        db_path = (scratch / "cartulo.db").string();
        std::fprintf(stderr, "soak: generating a 10,000-document vault at %s\n", db_path.c_str());
        cartulo::testing::VaultShape shape;
        shape.documents = 10000;
        if (auto made = cartulo::testing::generate_vault(db_path, shape); !made) fail(made.error().message);
    }
    Vault vault{column(db_path, "SELECT doc_id FROM documents WHERE deleted_at IS NULL ORDER BY doc_id LIMIT 500"),
                column(db_path, "SELECT tag_id FROM tags ORDER BY tag_id"),
                column(db_path, "SELECT contact_id FROM contacts ORDER BY contact_id"),
                column(db_path, "SELECT category_id FROM categories ORDER BY category_id")};

    auto t0 = std::chrono::steady_clock::now();
    cartulo::testing::Peer peer({server, "--db", db_path});
    peer.initialize();
    Soak soak(peer, vault);
    soak.run_to(baseline_calls);
    const Usage baseline = usage_of(peer.pid());
    print("after the first calls", soak.sent(), baseline);
    for (int tenth = 1; tenth <= 10; ++tenth) {
        soak.run_to(std::max<long>(baseline_calls, calls / 10 * tenth));
        if (tenth < 10 && calls >= 100000) print("", soak.sent(), usage_of(peer.pid()));
    }
    soak.run_to(calls);
    const Usage end = usage_of(peer.pid());
    print("at the end", soak.sent(), end);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    int status = peer.finish();
    std::printf("%ld calls in %.0f s (%.0f calls/s); resident memory at the end is %.1f%% of that after %d calls\n",
                soak.sent(), seconds, soak.sent() / seconds, 100.0 * end.resident_kb / baseline.resident_kb,
                baseline_calls);
    if (!scratch.empty()) fs::remove_all(scratch);

    if (status != 0) fail("the server ended with wait status " + std::to_string(status));
    if (end.resident_kb > baseline.resident_kb * allowed_growth) fail("resident memory grew by more than 10%");
    if (end.descriptors > baseline.descriptors) fail("open file descriptors grew");
    if (end.threads > baseline.threads) fail("threads grew");
    return 0;
}
