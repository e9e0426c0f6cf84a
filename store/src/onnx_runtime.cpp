#include "onnx_runtime.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "cartulo/build_config.h"
#include "cartulo/mutex.h"
#include "program_folder.h"

namespace cartulo {

namespace {

std::string dl_error() {
    const char* why = dlerror();
    return why ? why : "unknown error";
}

struct Opened {
    void* library;
    std::string path;
};

// The installed places, in order: the copy in the program's private library folder, then the
// system's library search. The error names all four places a runtime can come from.
Result<Opened> open_installed_runtime() {
    std::string private_why = "the program's folder is unknown";
    if (auto folder = program_folder(); !folder.empty()) {
        const std::string copy = (folder.parent_path() / private_library_dir / onnxruntime_library_name).string();
        if (void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL)) return Opened{library, copy};
        private_why = dl_error();
    }
    const std::string name(onnxruntime_library_name);
    if (void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) return Opened{library, name};
    return std::unexpected(Error::invalid_argument(
        "cannot find ONNX Runtime: no --onnxruntime option, no CARTULO_ONNXRUNTIME variable, no copy in the "
        "private library folder (" + private_why + "), none in the system's library search (" + dl_error() + ")"));
}

Result<Opened> open_runtime(const std::string& named) {
    std::string path = named;
    if (const char* env = std::getenv("CARTULO_ONNXRUNTIME"); path.empty() && env && *env) path = env;
    if (path.empty()) return open_installed_runtime();
    if (void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return Opened{library, path};
    return std::unexpected(Error::invalid_argument("cannot open ONNX Runtime library " + path + ": " + dl_error()));
}

// The runtime is loaded once per process, by whichever caller comes first.
Mutex runtime_mutex;
bool runtime_loaded CARTULO_GUARDED_BY(runtime_mutex) = false;

}  // namespace

Status load_onnxruntime(const std::string& path) {
    MutexLock lock(runtime_mutex);
    if (runtime_loaded) return {};

    // Never closed: sessions and the API table live as long as the process.
    auto opened = open_runtime(path);
    if (!opened) return std::unexpected(opened.error());
    auto [library, from] = std::move(*opened);
    using GetApiBase = const OrtApiBase* (*)();
    auto get_api_base = reinterpret_cast<GetApiBase>(dlsym(library, "OrtGetApiBase"));
    const OrtApiBase* base = get_api_base ? get_api_base() : nullptr;
    if (!base) {
        dlclose(library);
        return std::unexpected(Error::invalid_argument(from + " is not an ONNX Runtime library"));
    }
    const OrtApi* api = base->GetApi(ORT_API_VERSION);
    if (!api) {
        std::string version = base->GetVersionString();
        dlclose(library);
        return std::unexpected(Error::invalid_argument("ONNX Runtime " + version + " at " + from +
                                                       " is too old: API version " +
                                                       std::to_string(ORT_API_VERSION) + " is needed"));
    }
    Ort::InitApi(api);
    runtime_loaded = true;
    return {};
}

}  // namespace cartulo
