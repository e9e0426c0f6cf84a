# sqlite-vec's prebuilt loadable extension (vec0.so), unpacked by scripts/install-deps.sh.
# Gives the target SqliteVec::vec0 and SqliteVec_LIBRARY, the library's path.
#
# The library has no soname. Linked by its path, a program would record that path (inside the
# builder's home folder) as what it needs; linked by name through the search path, it records a
# plain "vec0.so" and finds it through its run path: the private library folder beside the
# program, or for the build folder's tests the dependency prefix.
find_library(SqliteVec_LIBRARY NAMES vec0.so vec0.dylib vec0 PATHS "${CARTULO_DEPS}/sqlite-vec" NO_DEFAULT_PATH)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(SqliteVec REQUIRED_VARS SqliteVec_LIBRARY)
if(SqliteVec_FOUND AND NOT TARGET SqliteVec::vec0)
  get_filename_component(_vec_dir "${SqliteVec_LIBRARY}" DIRECTORY)
  get_filename_component(_vec_name "${SqliteVec_LIBRARY}" NAME)
  if(APPLE)
    # A Mach-O library carries its own install name; the linker records that, not the path.
    add_library(SqliteVec::vec0 SHARED IMPORTED)
    set_target_properties(SqliteVec::vec0 PROPERTIES IMPORTED_LOCATION "${SqliteVec_LIBRARY}")
  else()
    add_library(SqliteVec::vec0 INTERFACE IMPORTED)
    set_target_properties(SqliteVec::vec0 PROPERTIES
      INTERFACE_LINK_DIRECTORIES "${_vec_dir}" INTERFACE_LINK_LIBRARIES "-l:${_vec_name}")
  endif()
  list(APPEND CMAKE_BUILD_RPATH "${_vec_dir}")
endif()
