// Where a vault's files live.
#pragma once

#include <filesystem>

namespace cartulo {

// `base`/vaults/default: the folder of the default vault under the application's folder.
std::filesystem::path get_vault_path(const std::filesystem::path& base);

}  // namespace cartulo
