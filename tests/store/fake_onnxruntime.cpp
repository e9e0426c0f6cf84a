// A library that looks like an ONNX Runtime too old for our headers: it has the entry point
// but offers no API of the version asked for.
#include <onnxruntime_c_api.h>

namespace {

const OrtApi* get_api(uint32_t) noexcept { return nullptr; }
const char* version() noexcept { return "1.0.0"; }
const OrtApiBase base{get_api, version};

}  // namespace

extern "C" const OrtApiBase* OrtGetApiBase() noexcept { return &base; }
