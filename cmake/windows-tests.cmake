# Tests of a Windows cross build: GoogleTest from source for the target, and
# every test program run under Wine in a prefix of this build's own.
#
# KORVEND_GOOGLETEST_SOURCE: the GoogleTest sources (Debian's googletest
# package puts them in /usr/src/googletest). KORVEND_WINEPREFIX: the Wine
# prefix the tests run in, made on first use and thrown away with the build.
set(KORVEND_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources, built for the target")
set(KORVEND_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix for the tests")

if(NOT EXISTS "${KORVEND_GOOGLETEST_SOURCE}/CMakeLists.txt")
  message(FATAL_ERROR "No GoogleTest sources in ${KORVEND_GOOGLETEST_SOURCE} (Debian: googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory("${KORVEND_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
if(NOT TARGET GTest::gtest_main)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()

# Every test program (and the test discovery) runs through this.
set(CMAKE_CROSSCOMPILING_EMULATOR
  "${PROJECT_SOURCE_DIR}/scripts/wine-run.sh;--prefix;${KORVEND_WINEPREFIX}")

# Test programs under Wine reach the build machine's files through drive Z:.
set(KORVEND_HOST_PATH_PREFIX "Z:")
