#include "cartulo/vault.h"

namespace cartulo {

std::filesystem::path get_vault_path(const std::filesystem::path& base) { return base / "vaults" / "default"; }

}  // namespace cartulo
