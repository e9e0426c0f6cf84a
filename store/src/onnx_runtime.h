// ONNX Runtime, opened from its shared library on first use: the server needs it only once an
// embedding model is loaded. Include this header, not the runtime's own, for the C++ API.
#pragma once

#define ORT_API_MANUAL_INIT
#include <onnxruntime_cxx_api.h>
#undef ORT_API_MANUAL_INIT

#include <string>

#include "cartulo/error.h"

namespace cartulo {

// Opens the library at `path`, or when it is empty the first found of the places load_model
// lists, and initialises the C++ API with it. The first success holds for the life of the
// process; later calls succeed at once whatever path they name. A missing library, or one
// older than the headers' API version, is an error that says so.
Status load_onnxruntime(const std::string& path);

}  // namespace cartulo
