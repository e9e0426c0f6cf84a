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

}  // namespace cartulo
