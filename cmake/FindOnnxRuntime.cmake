# ONNX Runtime as scripts/install-deps.sh brings it (or a package manager installs it): the C and
# C++ API headers, the shared library and its copyright file. The library is never linked: the
# store opens it with dlopen when a model is loaded, finding it at run time. The build needs its
# path only to install a private copy and for the tests.
# Gives the header target OnnxRuntime::headers, OnnxRuntime_LIBRARY and OnnxRuntime_COPYRIGHT.
find_path(OnnxRuntime_INCLUDE_DIR onnxruntime_cxx_api.h
  HINTS "${CARTULO_DEPS}/onnxruntime/include" PATH_SUFFIXES onnxruntime)
find_file(OnnxRuntime_LIBRARY NAMES libonnxruntime.so.1.21.0 libonnxruntime.dylib
  HINTS "${CARTULO_DEPS}/onnxruntime/lib" PATH_SUFFIXES lib)
find_file(OnnxRuntime_COPYRIGHT copyright HINTS "${CARTULO_DEPS}/onnxruntime" NO_DEFAULT_PATH)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(OnnxRuntime REQUIRED_VARS OnnxRuntime_INCLUDE_DIR)
if(OnnxRuntime_FOUND AND NOT TARGET OnnxRuntime::headers)
  add_library(OnnxRuntime::headers INTERFACE IMPORTED)
  set_target_properties(OnnxRuntime::headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${OnnxRuntime_INCLUDE_DIR}")
endif()
