#include "cartulo/vault.h"

#include <cstdio>

#include "cartulo/db.h"
#include "cartulo/embeddings.h"

namespace cartulo {

std::filesystem::path get_vault_path(const std::filesystem::path& base) { return base / "vaults" / "default"; }

std::expected<Connection, VaultOpenError> open_vault(const std::string& path) {
    auto db = init_db(path);
    if (!db) return std::unexpected(VaultOpenError{"failed to initialize database", std::move(db.error())});
    if (auto vec = init_vector_tables(*db); !vec)
        return std::unexpected(VaultOpenError{"failed to initialize vector tables", std::move(vec.error())});
    if (auto indexes = create_helper_indexes(*db); !indexes)
        std::fprintf(stderr, "Warning: helper indexes not created: %s\n", indexes.error().message.c_str());
    return std::move(*db);
}

Result<std::vector<Vault>> list_vaults(Connection& db) {
    auto stmt = db.prepare(
        "SELECT vault_id, name, is_default, icon, created_at FROM vaults ORDER BY is_default DESC, created_at ASC");
    if (!stmt) return std::unexpected(stmt.error());
    std::vector<Vault> vaults;
    auto read = stmt->each([&](const Row& row) {
        auto vault = read_record(row, 0, &Vault::vault_id, &Vault::name, &Vault::is_default, &Vault::icon);
        if (vault) vaults.push_back(std::move(*vault));
    });
    if (!read) return std::unexpected(std::move(read.error()));
    return vaults;
}

Result<std::string> default_vault_id(Connection& db) {
    auto stmt = db.prepare("SELECT vault_id FROM vaults WHERE is_default = 1 LIMIT 1");
    if (!stmt) return std::unexpected(stmt.error());
    return stmt->first([](const Row& r) { return r.text(0); });
}

Result<MoveOutcome> move_document_to_vault(Connection& db, std::string_view doc_id, std::string_view vault_id) {
    auto count = db.prepare("SELECT COUNT(*) FROM vaults WHERE vault_id = ?1");
    if (!count) return std::unexpected(count.error());
    count->bind(1, vault_id);
    auto vaults = count->first([](const Row& r) { return r.int64(0); });
    if (!vaults) return std::unexpected(vaults.error());
    if (*vaults <= 0) return MoveOutcome::no_such_vault;

    auto move = db.prepare("UPDATE documents SET vault_id = ?1 WHERE doc_id = ?2");
    if (!move) return std::unexpected(move.error());
    move->bind(1, vault_id).bind(2, doc_id);
    auto changed = move->execute();
    if (!changed) return std::unexpected(changed.error());
    return *changed == 0 ? MoveOutcome::no_such_document : MoveOutcome::moved;
}

}  // namespace cartulo
