// Vaults: where their files live, opening the database for serving, the vaults it holds,
// and moving a document between them.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cartulo/sqlite.h"

namespace cartulo {

// `base`/vaults/default: the folder of the default vault under the application's folder.
std::filesystem::path get_vault_path(const std::filesystem::path& base);

// Why open_vault failed: the step, in the words start-up reports it with ("failed to
// initialize database", "failed to initialize vector tables"), and the store's error.
struct VaultOpenError {
    std::string_view step;
    Error error;
};

// init_db, then the vector table, then the helper indexes. The helper indexes only make
// answers faster, so failing to create them is a warning line on standard error, not an error.
std::expected<Connection, VaultOpenError> open_vault(const std::string& path);

struct Vault {
    std::string vault_id;
    std::string name;
    bool is_default = false;
    std::optional<std::string> icon;

    bool operator==(const Vault&) const = default;
};

// The vaults, the default first, then by creation. A vault row the application left
// incomplete is skipped, not reported.
Result<std::vector<Vault>> list_vaults(Connection& db);

// The vault marked default; Error::no_rows when none is.
Result<std::string> default_vault_id(Connection& db);

enum class MoveOutcome { moved, no_such_vault, no_such_document };

// Moves a document of any vault into `vault_id`, which must exist.
Result<MoveOutcome> move_document_to_vault(Connection& db, std::string_view doc_id, std::string_view vault_id);

}  // namespace cartulo
