// The server object: the store handle of its database connection behind its lock, the read
// handles beside it, the default vault and the tools. Every use of a connection goes through
// with_connection, which holds the lock, or with_reader, which holds a read handle.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cartulo/build_config.h"
#include "cartulo/file_identity.h"
#include "cartulo/mutex.h"
#include "cartulo/sqlite.h"
#include "cartulo/store.h"
#include "catalogue.h"

namespace cartulo::mcp {

// How the server introduces itself, in the initialize handshake and in "server/discover" alike.
constexpr std::string_view server_name = "cartulo-mcp";
constexpr std::string_view server_version = cartulo::version;
constexpr std::string_view server_instructions =
    "Cartulo MCP server \u2014 manage your personal document vault. You can search, list, and update documents, "
    "manage tags/categories/contacts, and query OCR text.";

// The protocol revisions spoken: one through the initialize handshake, the other request by
// request with no handshake at all.
constexpr std::string_view handshake_protocol_version = "2025-03-26";
constexpr std::string_view stateless_protocol_version = "2026-07-28";

class CartuloServer {
public:
    // `tools` replaces the catalogue where tests need tools of their own. `readers`, handles of
    // further connections to the same file opened for reading only (open_reader), serve the
    // requests that only read, side by side; without them every request runs on `store`.
    CartuloServer(Store store, std::string default_vault, std::vector<Tool> tools = catalogue(),
                  std::vector<Store> readers = {});
    // Wraps `db` into the server's handle.
    CartuloServer(Connection db, std::string default_vault, std::vector<Tool> tools = catalogue())
        : CartuloServer(Store(std::move(db)), std::move(default_vault), std::move(tools)) {}

    // The tools in the order given (the catalogue's is by name); the tool named `name`, or null.
    std::span<const Tool> tools() const { return tools_; }
    const Tool* find_tool(std::string_view name) const;

    // Runs `work` on the connection with the lock held from its start until its answer is
    // built. Requests run side by side, so this and with_reader are the only ways to a
    // connection. Once the database file has been replaced under the server (a restore from
    // backup), nothing runs: the connection would still write to the old file, which nobody
    // opens again; `replaced` turns the words that say so into the answer.
    template <class Work, class Replaced>
    auto with_connection(Work&& work, Replaced&& replaced) {
        MutexLock lock(mutex_);
        if (db_file_.replaced()) return std::forward<Replaced>(replaced)(replaced_answer());
        ToolContext context{store_, default_vault_};
        return std::forward<Work>(work)(context);
    }
    // The same for a tool, whose answer is those words.
    template <class Work>
    std::string with_connection(Work&& work) {
        return with_connection(std::forward<Work>(work), [](std::string words) { return words; });
    }

    // As with_connection, for work that only reads: on a free read connection (or the first
    // to come free), each with caches of its own, so that reads run beside each other and
    // beside a write. The replaced-file check holds as for the writer.
    template <class Work, class Replaced>
    auto with_reader(Work&& work, Replaced&& replaced) {
        if (readers_.empty()) return with_connection(std::forward<Work>(work), std::forward<Replaced>(replaced));
        ReaderLease lease(*this);
        if (db_file_.replaced()) return std::forward<Replaced>(replaced)(replaced_answer());
        ToolContext context{lease.store, default_vault_};
        return std::forward<Work>(work)(context);
    }
    template <class Work>
    std::string with_reader(Work&& work) {
        return with_reader(std::forward<Work>(work), [](std::string words) { return words; });
    }

private:
    // A read handle, held by one request from acquire_reader to release_reader. Readers are
    // handed out first come, first served: with many clients and few readers, a lock's own
    // order lets some requests wait many turns while others go again and again.
    Store& acquire_reader();
    void release_reader(Store& reader);
    struct ReaderLease {
        explicit ReaderLease(CartuloServer& server) : server(server), store(server.acquire_reader()) {}
        ~ReaderLease() { server.release_reader(store); }
        CartuloServer& server;
        Store& store;
    };
    struct ReaderWait {
        std::condition_variable_any handed;  // waited on with pool_mutex_
        Store* reader = nullptr;
    };

    std::string replaced_answer();

    Mutex mutex_;
    Store store_ CARTULO_GUARDED_BY(mutex_);
    const FileIdentity db_file_;  // checked before every call
    std::once_flag replaced_reported_;
    const std::string default_vault_;
    std::vector<Tool> tools_;  // only read once serving
    std::vector<std::unique_ptr<Store>> readers_;
    Mutex pool_mutex_;
    std::vector<Store*> free_readers_ CARTULO_GUARDED_BY(pool_mutex_);  // never while requests wait
    std::deque<ReaderWait*> waiting_ CARTULO_GUARDED_BY(pool_mutex_);   // oldest first
};

}  // namespace cartulo::mcp
