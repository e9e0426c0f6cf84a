// Where the running program lies, for the files an installed tree keeps beside it.
#pragma once

#include <filesystem>

namespace cartulo {

// The folder of the running program with links resolved, as the loader's $ORIGIN sees it;
// empty when it cannot be told.
std::filesystem::path program_folder();

}  // namespace cartulo
