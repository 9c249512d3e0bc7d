# The libraries that read spreadsheets, as imported targets:
#
#   korvend::zip     libzip (.xlsx/.xlsm and .ods are zip archives)
#   korvend::expat   expat (their XML, read as a stream)
#   korvend::freexl  FreeXL (.xls, BIFF)
#   korvend::zlib    zlib (libzip's deflate; a reader need not name it)
#
# On Linux they come from Debian's -dev packages through pkg-config (libzip,
# expat, freexl, zlib). On Windows they come from the static libraries that
# scripts/build-libs-windows.sh DIR builds, named by
# -DKORVEND_WIN_LIBS=DIR/install (make test-windows and make windows pass
# it), zlib from Debian's libz-mingw-w64-dev; everything is linked
# statically, FreeXL with our iconv (cmake/win-iconv). Configuring stops
# with a message naming the Debian package or the script when a library is
# missing. Which layers may link them: docs/architecture.md.

# korvend_freexl_from_source(<target> <source dir> <compile options...>):
# FreeXL's freexl.c from its unpacked source (the version of the installed
# headers), copied into this build directory with
# cmake/freexl-damaged-files.patch (unless the tree says it is patched
# already, as scripts/build-libs-windows.sh's does), as a static library
# with the source's headers. Used for the Linux builds through make and for
# the fuzzers' instrumented FreeXL (fuzz/CMakeLists.txt).
function(korvend_freexl_from_source target source)
  set(freexl_c "${source}/src/freexl.c")
  if(NOT EXISTS "${freexl_c}")
    message(FATAL_ERROR "FreeXL's source (${source}) holds no src/freexl.c")
  endif()
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/${target}-src)
  # freexl.c takes only its version from the configuration header.
  file(WRITE ${copy}/config.h "#define VERSION \"korvend\"\n")
  set(patch ${PROJECT_SOURCE_DIR}/cmake/freexl-damaged-files.patch)
  file(SHA256 ${patch} patch_sum)
  set(patch_step COMMAND patch --quiet -d ${copy} -p1 -i ${patch})
  if(EXISTS "${source}/.patched-${patch_sum}")
    set(patch_step "")
  endif()
  add_custom_command(OUTPUT ${copy}/src/freexl.c
    COMMAND ${CMAKE_COMMAND} -E copy "${freexl_c}" ${copy}/src/freexl.c
    ${patch_step}
    DEPENDS "${freexl_c}" ${patch}
    COMMENT "FreeXL with cmake/freexl-damaged-files.patch (${target})")
  add_library(${target} STATIC ${copy}/src/freexl.c)
  target_include_directories(${target} PRIVATE ${copy})
  target_include_directories(${target} PUBLIC "${source}/headers")
  target_compile_options(${target} PRIVATE ${ARGN})
  target_link_libraries(${target} PUBLIC m)
endfunction()

if(WIN32)
  set(KORVEND_WIN_LIBS "" CACHE PATH
    "The install folder of scripts/build-libs-windows.sh DIR (DIR/install)")
  if(NOT KORVEND_WIN_LIBS)
    message(FATAL_ERROR "The Windows build needs the spreadsheet libraries: build them with "
      "scripts/build-libs-windows.sh DIR and configure with -DKORVEND_WIN_LIBS=DIR/install "
      "(make test-windows and make windows do both)")
  endif()
  set(include_dir "${KORVEND_WIN_LIBS}/include")
  # The zlib that libzip was built against (the mingw root, not the prefix).
  find_library(KORVEND_WIN_ZLIB NAMES libz.a DOC "zlib for Windows, static (libz-mingw-w64-dev)")
  if(NOT KORVEND_WIN_ZLIB)
    message(FATAL_ERROR "No static zlib for Windows (libz.a): install Debian's libz-mingw-w64-dev "
      "(make deps does)")
  endif()
  add_library(korvend::zlib STATIC IMPORTED GLOBAL)
  set_target_properties(korvend::zlib PROPERTIES IMPORTED_LOCATION "${KORVEND_WIN_ZLIB}")

  # korvend_win_library(<target> <library file> <header>): the imported
  # target, or a stop naming the script when the file or header is missing.
  function(korvend_win_library target file header)
    foreach(needed "${KORVEND_WIN_LIBS}/lib/${file}" "${include_dir}/${header}")
      if(NOT EXISTS "${needed}")
        message(FATAL_ERROR "${needed} is missing: KORVEND_WIN_LIBS (${KORVEND_WIN_LIBS}) is not "
          "a finished scripts/build-libs-windows.sh DIR/install; run the script again")
      endif()
    endforeach()
    add_library(${target} STATIC IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES
      IMPORTED_LOCATION "${KORVEND_WIN_LIBS}/lib/${file}"
      INTERFACE_INCLUDE_DIRECTORIES "${include_dir}")
  endfunction()

  korvend_win_library(korvend::expat libexpat.a expat.h)
  # Without XML_STATIC expat's header declares its functions as DLL imports.
  set_property(TARGET korvend::expat APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS XML_STATIC)
  korvend_win_library(korvend::zip libzip.a zip.h)
  # advapi32: libzip's random bytes (temporary names) come from CryptGenRandom.
  set_property(TARGET korvend::zip APPEND PROPERTY INTERFACE_LINK_LIBRARIES korvend::zlib advapi32)
  korvend_win_library(korvend::win_iconv libkorvend_iconv.a iconv.h)
  korvend_win_library(korvend::freexl libfreexl.a freexl.h)
  set_property(TARGET korvend::freexl APPEND PROPERTY INTERFACE_LINK_LIBRARIES korvend::win_iconv)
else()
  find_package(PkgConfig QUIET)
  if(NOT PKG_CONFIG_FOUND)
    message(FATAL_ERROR "pkg-config is missing, which finds the spreadsheet libraries "
      "(Debian: pkg-config; make deps installs it)")
  endif()
  # korvend_pkg_library(<target> <pkg-config module> <Debian package>)
  function(korvend_pkg_library target module package)
    pkg_check_modules(korvend_pkg_${module} QUIET IMPORTED_TARGET GLOBAL ${module})
    if(NOT korvend_pkg_${module}_FOUND)
      message(FATAL_ERROR "The spreadsheet library ${module} is missing (pkg-config finds no "
        "${module}.pc): install Debian's ${package} (make deps installs it)")
    endif()
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    set_property(TARGET ${target} PROPERTY INTERFACE_LINK_LIBRARIES PkgConfig::korvend_pkg_${module})
  endfunction()
  korvend_pkg_library(korvend::zlib zlib zlib1g-dev)
  korvend_pkg_library(korvend::zip libzip libzip-dev)
  korvend_pkg_library(korvend::expat expat libexpat1-dev)
  # FreeXL: Debian's libfreexl1 lacks the change that makes damaged .xls
  # files fail cleanly (cmake/freexl-damaged-files.patch: a FORMAT record's
  # string longer than its record, a second DIMENSION record). When
  # KORVEND_FREEXL_SOURCE names the unpacked source of the same version (make
  # build names the one scripts/build-libs-windows.sh unpacks and patches),
  # freexl.c is built from it with that change, statically; else the
  # system's library is taken (a build without make), and the README says
  # what it lacks.
  set(KORVEND_FREEXL_SOURCE "" CACHE PATH
    "FreeXL's unpacked source, built with cmake/freexl-damaged-files.patch (empty: the system's libfreexl)")
  if(KORVEND_FREEXL_SOURCE)
    enable_language(C)
    korvend_freexl_from_source(korvend_freexl "${KORVEND_FREEXL_SOURCE}" -w)
    set_property(TARGET korvend_freexl PROPERTY POSITION_INDEPENDENT_CODE ON)
    add_library(korvend::freexl INTERFACE IMPORTED GLOBAL)
    set_property(TARGET korvend::freexl PROPERTY INTERFACE_LINK_LIBRARIES korvend_freexl)
    set(KORVEND_PATCHED_FREEXL ON CACHE INTERNAL "")
  else()
    korvend_pkg_library(korvend::freexl freexl libfreexl-dev)
    set(KORVEND_PATCHED_FREEXL OFF CACHE INTERNAL "")
  endif()
endif()
