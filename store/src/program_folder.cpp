#include "program_folder.h"

#include <string>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace cartulo {

std::filesystem::path program_folder() {
    std::error_code ec;
#if defined(__APPLE__)
    uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::string path(size, '\0');
    if (_NSGetExecutablePath(path.data(), &size) != 0) return {};
    auto program = std::filesystem::canonical(path.c_str(), ec);
#else
    auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
#endif
    return ec ? std::filesystem::path{} : program.parent_path();
}

}  // namespace cartulo
