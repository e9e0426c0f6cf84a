# `cmake --install`: a relocatable tree, and the Debian package built from it (scripts/package.sh).
#
#   bin/cartulo-mcp, bin/cartulo-ocr
#   lib/cartulo-tools/    vec0.so (found through the programs' run path) and, for --model, a
#                         copy of ONNX Runtime (found by the store's own lookup)
#   share/cartulo-tools/  translations.tsv, the search's table of translations (found by the
#                         store's own lookup)
#   share/doc/cartulo-tools/   README.md, copyright, the licence text of ONNX Runtime
#
# Nothing installed names a folder of the build machine.
#
# The build folder is laid out alike, with links to the libraries in the private folder, so the
# programs carry the installed run path from the start. CMake would otherwise link them with the
# build folder's run path plus a trailing separator to rewrite at install time, and an empty
# entry makes the loader search the working directory.
foreach(_program cartulo-mcp cartulo-ocr)
  if(TARGET ${_program})
    set_target_properties(${_program} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
    file(CREATE_LINK bin/${_program} ${CMAKE_BINARY_DIR}/${_program} SYMBOLIC)
  endif()
endforeach()
# The MCP bundle carries the libraries that the HTTP library loads in turn (OpenSSL, zlib,
# brotli); only an old-style run path reaches those from the program, a new-style one serves
# the program's own libraries alone.
if(TARGET cartulo-mcp AND NOT APPLE)
  target_link_options(cartulo-mcp PRIVATE -Wl,--disable-new-dtags)
endif()
if(TARGET cartulo-ocr)
  set_target_properties(cartulo-ocr PROPERTIES INSTALL_RPATH "")  # it needs no private library
endif()
set(_private_dir ${CMAKE_BINARY_DIR}/${CARTULO_PRIVATE_LIBRARY_DIR})
file(MAKE_DIRECTORY ${_private_dir})
get_filename_component(_vec_name "${SqliteVec_LIBRARY}" NAME)
file(CREATE_LINK "${SqliteVec_LIBRARY}" ${_private_dir}/${_vec_name} SYMBOLIC)
if(OnnxRuntime_LIBRARY)
  file(CREATE_LINK "${OnnxRuntime_LIBRARY}" ${_private_dir}/${CARTULO_ONNXRUNTIME_NAME} SYMBOLIC)
endif()

set(_library_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

install(TARGETS cartulo-mcp RUNTIME DESTINATION bin)
if(CARTULO_BUILD_OCR_TOOL)
  install(TARGETS cartulo-ocr RUNTIME DESTINATION bin)
endif()
install(FILES "${SqliteVec_LIBRARY}" DESTINATION ${CARTULO_PRIVATE_LIBRARY_DIR} PERMISSIONS ${_library_permissions})
if(CARTULO_INSTALL_ONNXRUNTIME)
  if(NOT OnnxRuntime_LIBRARY OR NOT OnnxRuntime_COPYRIGHT)
    message(FATAL_ERROR "CARTULO_INSTALL_ONNXRUNTIME needs the ONNX Runtime library and its copyright file "
                        "under ${CARTULO_DEPS}/onnxruntime (scripts/install-deps.sh), or set it OFF")
  endif()
  # Under the name that the lookup of the store asks for.
  install(FILES "${OnnxRuntime_LIBRARY}" DESTINATION ${CARTULO_PRIVATE_LIBRARY_DIR}
          RENAME ${CARTULO_ONNXRUNTIME_NAME} PERMISSIONS ${_library_permissions})
  install(FILES "${OnnxRuntime_COPYRIGHT}" DESTINATION ${CARTULO_DOC_DIR} RENAME copyright.onnxruntime)
endif()
install(FILES ${CARTULO_TRANSLATIONS_TABLE} DESTINATION ${CARTULO_DATA_DIR})
install(FILES README.md packaging/copyright DESTINATION ${CARTULO_DOC_DIR})

# The Debian package: the same tree under /usr. Its dependencies are what dpkg-shlibdeps reads
# from the installed binaries, plus the Tesseract language data that cartulo-ocr loads.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cartulo-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Cartulo assistant tools developers <cartulo-tools@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MCP server and OCR tool for Cartulo document vaults")
set(CPACK_PACKAGE_DESCRIPTION "cartulo-mcp lets an AI assistant host list, read, search and organise the \
documents of a Cartulo vault over the Model Context Protocol; cartulo-ocr prints the recognised text of a PDF \
or image as JSON.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CARTULO_PRIVATE_LIBRARY_DIR}")
if(CARTULO_BUILD_OCR_TOOL)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "tesseract-ocr-script-latn, tesseract-ocr-osd")
endif()
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
# Packaging needs only the programs (scripts/package.sh builds them), not every test first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)

# The MCP bundle of cartulo-mcp beside the package (scripts/make-bundle.sh).
add_custom_target(bundle
  COMMAND ${CMAKE_COMMAND} -E env CARTULO_NODE_DIR=${CARTULO_NODE_DIR}
          ${CMAKE_SOURCE_DIR}/scripts/make-bundle.sh ${CMAKE_BINARY_DIR} ${CPACK_OUTPUT_FILE_PREFIX}
  DEPENDS cartulo-mcp
  VERBATIM)
