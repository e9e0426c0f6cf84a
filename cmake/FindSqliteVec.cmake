# sqlite-vec's prebuilt loadable extension (vec0.so), unpacked by scripts/install-deps.sh.
# It has no soname, so it is linked by its full path, which the loader then uses as is.
find_library(SqliteVec_LIBRARY NAMES vec0.so vec0 PATHS "${CARTULO_DEPS}/sqlite-vec" NO_DEFAULT_PATH)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(SqliteVec REQUIRED_VARS SqliteVec_LIBRARY)
if(SqliteVec_FOUND AND NOT TARGET SqliteVec::vec0)
  add_library(SqliteVec::vec0 SHARED IMPORTED)
  set_target_properties(SqliteVec::vec0 PROPERTIES IMPORTED_LOCATION "${SqliteVec_LIBRARY}")
endif()
