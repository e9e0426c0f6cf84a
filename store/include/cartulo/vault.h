// Where a vault's files live, and opening its database for serving.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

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

}  // namespace cartulo
