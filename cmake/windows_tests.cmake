# Test setup of the Windows cross build (see cmake/mingw-w64-x86_64.cmake):
# GoogleTest is built from Debian's sources for the target, and the test
# programs run through Wine, in a Wine prefix of their own inside the build
# folder (made on the first start), with Wine's own messages turned off.
# TESSIX_GTEST_SOURCE_DIR is set in cmake/test_framework.cmake.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(${TESSIX_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

if(CMAKE_CROSSCOMPILING AND TESSIX_WINE)
  if(DEFINED ENV{WINEPREFIX})
    set(TESSIX_WINEPREFIX $ENV{WINEPREFIX})
  else()
    set(TESSIX_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${TESSIX_WINEPREFIX} WINEDEBUG=-all
      WINEDLLOVERRIDES=mscoree,mshtml= ${TESSIX_WINE})
endif()

# The helpers of tests/support that the Windows tests use; the others need
# POSIX (terminals, the image tools that the POSIX tests run).
set(TESSIX_WINDOWS_TEST_SUPPORT
    ${PROJECT_SOURCE_DIR}/tests/support/run_program_windows.cc
    ${PROJECT_SOURCE_DIR}/tests/support/temp_dir_windows.cc)

# The tests start tessix.exe from their own folder.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
