#include "onnx_runtime.h"

#include <dlfcn.h>

#include <mutex>

namespace cartulo {

std::string default_onnxruntime_library() { return CARTULO_ONNXRUNTIME_DEFAULT; }

Status load_onnxruntime(const std::string& path) {
    static std::mutex mutex;
    static bool loaded = false;
    std::lock_guard lock(mutex);
    if (loaded) return {};

    // Never closed: sessions and the API table live as long as the process.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        return std::unexpected(Error::invalid_argument("cannot open ONNX Runtime library " + path + ": " +
                                                       (why ? why : "unknown error")));
    }
    using GetApiBase = const OrtApiBase* (*)();
    auto get_api_base = reinterpret_cast<GetApiBase>(dlsym(library, "OrtGetApiBase"));
    const OrtApiBase* base = get_api_base ? get_api_base() : nullptr;
    if (!base) {
        dlclose(library);
        return std::unexpected(Error::invalid_argument(path + " is not an ONNX Runtime library"));
    }
    const OrtApi* api = base->GetApi(ORT_API_VERSION);
    if (!api) {
        std::string version = base->GetVersionString();
        dlclose(library);
        return std::unexpected(Error::invalid_argument("ONNX Runtime " + version + " at " + path +
                                                       " is too old: API version " +
                                                       std::to_string(ORT_API_VERSION) + " is needed"));
    }
    Ort::InitApi(api);
    loaded = true;
    return {};
}

}  // namespace cartulo
