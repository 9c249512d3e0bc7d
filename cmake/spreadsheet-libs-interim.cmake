# The spreadsheet readers' libraries as imported targets: korvend::zip
# (libzip), korvend::expat (expat) and korvend::freexl (FreeXL), found
# through pkg-config. A stand-in until cmake/spreadsheet-libs.cmake, which
# makes the same three targets for Linux and for the Windows cross-build,
# takes its place: the include in src/sheet/CMakeLists.txt is then the only
# line that changes.
if(NOT TARGET korvend::zip)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(KORVEND_LIBZIP REQUIRED IMPORTED_TARGET libzip)
  pkg_check_modules(KORVEND_EXPAT REQUIRED IMPORTED_TARGET expat)
  pkg_check_modules(KORVEND_FREEXL REQUIRED IMPORTED_TARGET freexl)
  add_library(korvend::zip INTERFACE IMPORTED)
  target_link_libraries(korvend::zip INTERFACE PkgConfig::KORVEND_LIBZIP)
  add_library(korvend::expat INTERFACE IMPORTED)
  target_link_libraries(korvend::expat INTERFACE PkgConfig::KORVEND_EXPAT)
  add_library(korvend::freexl INTERFACE IMPORTED)
  target_link_libraries(korvend::freexl INTERFACE PkgConfig::KORVEND_FREEXL)
endif()
