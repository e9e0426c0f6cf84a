# ONNX Runtime as scripts/install-deps.sh brings it: the C and C++ API headers, and the shared
# library, which is never linked but opened with dlopen when an embedding model is loaded.
# Gives the header target OnnxRuntime::headers and OnnxRuntime_LIBRARY, the library's path.
find_path(OnnxRuntime_INCLUDE_DIR onnxruntime_cxx_api.h PATHS "${CARTULO_DEPS}/onnxruntime/include" NO_DEFAULT_PATH)
find_file(OnnxRuntime_LIBRARY libonnxruntime.so.1.21.0 PATHS "${CARTULO_DEPS}/onnxruntime/lib" NO_DEFAULT_PATH)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(OnnxRuntime REQUIRED_VARS OnnxRuntime_INCLUDE_DIR OnnxRuntime_LIBRARY)
if(OnnxRuntime_FOUND AND NOT TARGET OnnxRuntime::headers)
  add_library(OnnxRuntime::headers INTERFACE IMPORTED)
  set_target_properties(OnnxRuntime::headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${OnnxRuntime_INCLUDE_DIR}")
endif()
