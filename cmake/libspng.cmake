# libspng, which reads and writes PNG files, as the target tessix::spng,
# and TESSIX_HAVE_PNG, whether tessix is built with it.
#
# TESSIX_PNG: AUTO (the default) builds PNG support when libspng is found
# and otherwise says so in one line and builds tessix without it (-g then
# says this build has no PNG support); ON fails without libspng; OFF builds
# without it. The Windows cross build always has it.
#
# On Debian hosts: the installed library (libspng-dev, with zlib).
# In the Windows cross build: spng.c from Debian's source package of the
# installed libspng-dev (fetched at configure time by
# cmake/fetch-libspng-source into the build folder), compiled as a static
# library of the project's own, without the project's warning flags, and
# linked against MinGW's static zlib (libz-mingw-w64-dev). Its licence goes
# beside tessix.exe.

include(GNUInstallDirs)

set(TESSIX_PNG AUTO CACHE STRING "Build PNG support with libspng: AUTO (when found), ON or OFF")
set_property(CACHE TESSIX_PNG PROPERTY STRINGS AUTO ON OFF)
string(TOUPPER "${TESSIX_PNG}" tessix_png)
set(TESSIX_HAVE_PNG OFF)

if(WIN32)
  enable_language(C)
  set(TESSIX_SPNG_FETCH_DIR ${CMAKE_BINARY_DIR}/libspng-source)
  execute_process(
    COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/fetch-libspng-source ${TESSIX_SPNG_FETCH_DIR}
    OUTPUT_VARIABLE TESSIX_SPNG_SOURCE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE fetch_status)
  if(NOT fetch_status EQUAL 0 OR NOT EXISTS ${TESSIX_SPNG_SOURCE_DIR}/spng/spng.c)
    message(FATAL_ERROR "libspng's sources could not be fetched (cmake/fetch-libspng-source)")
  endif()

  # The licence text names the version it was taken from.
  get_filename_component(spng_tree_name ${TESSIX_SPNG_SOURCE_DIR} NAME)
  string(REGEX REPLACE "^libspng-" "" spng_version "${spng_tree_name}")
  file(READ ${PROJECT_SOURCE_DIR}/doc/licenses/libspng.txt spng_licence)
  string(FIND "${spng_licence}" "libspng ${spng_version}" spng_licence_at)
  if(spng_licence_at EQUAL -1)
    message(FATAL_ERROR "doc/licenses/libspng.txt is not the licence of libspng ${spng_version}: "
                        "take it again from ${TESSIX_SPNG_SOURCE_DIR}/debian/copyright")
  endif()

  set(ZLIB_USE_STATIC_LIBS ON)
  find_package(ZLIB REQUIRED)

  add_library(tessix_spng STATIC ${TESSIX_SPNG_SOURCE_DIR}/spng/spng.c)
  target_include_directories(tessix_spng SYSTEM PUBLIC ${TESSIX_SPNG_SOURCE_DIR}/spng)
  # SPNG_STATIC: no DLL import markers in spng.h. SPNG_DISABLE_OPT: the
  # portable filter code, as Debian builds its library.
  target_compile_definitions(tessix_spng PUBLIC SPNG_STATIC PRIVATE SPNG_DISABLE_OPT)
  target_link_libraries(tessix_spng PRIVATE ZLIB::ZLIB)
  add_library(tessix::spng ALIAS tessix_spng)
  set(TESSIX_HAVE_PNG ON)

  configure_file(${PROJECT_SOURCE_DIR}/doc/licenses/libspng.txt
                 ${CMAKE_BINARY_DIR}/libspng-license.txt COPYONLY)
  install(FILES ${PROJECT_SOURCE_DIR}/doc/licenses/libspng.txt
          DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME libspng-license.txt)
elseif(NOT tessix_png STREQUAL "OFF")
  # CMAKE_DISABLE_FIND_PACKAGE_libspng hides an installed libspng, as a
  # machine without it would be.
  if(NOT CMAKE_DISABLE_FIND_PACKAGE_libspng)
    find_path(TESSIX_SPNG_INCLUDE_DIR spng.h)
    find_library(TESSIX_SPNG_LIBRARY spng)
  endif()
  if(TESSIX_SPNG_INCLUDE_DIR AND TESSIX_SPNG_LIBRARY AND NOT CMAKE_DISABLE_FIND_PACKAGE_libspng)
    add_library(tessix::spng UNKNOWN IMPORTED)
    set_target_properties(tessix::spng PROPERTIES
      IMPORTED_LOCATION ${TESSIX_SPNG_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${TESSIX_SPNG_INCLUDE_DIR})
    set(TESSIX_HAVE_PNG ON)
  elseif(tessix_png STREQUAL "ON")
    message(FATAL_ERROR "libspng not found, and TESSIX_PNG is ON (Debian: libspng-dev)")
  else()
    message(STATUS "libspng not found: building tessix without PNG support (Debian: libspng-dev)")
  endif()
endif()
