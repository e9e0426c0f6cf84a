# GoogleTest built in this build folder from Debian's source (package googletest), for builds
# whose standard library is not the one Debian's libgtest was built against (CARTULO_LIBCXX).
# Gives the targets GTest::gtest, GTest::gtest_main and GTest::gmock that tests/ links.
set(CARTULO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source folder")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${CARTULO_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
if(NOT TARGET GTest::gtest)  # GoogleTest 1.11 and later name them so themselves
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
  add_library(GTest::gmock ALIAS gmock)
endif()
