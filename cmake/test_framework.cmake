# Decides from TESSIX_BUILD_TESTS whether the test suite is built, in
# TESSIX_TESTS. ON and OFF are taken as they are: with ON, a missing
# GoogleTest fails the configure where the tests look for it. AUTO builds
# the tests when GoogleTest is found (Debian's libgtest-dev; for the Windows
# cross build its sources in TESSIX_GTEST_SOURCE_DIR), and otherwise says so
# in one line and builds the tool alone.
set(TESSIX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources to build for the target (Windows cross build)")

string(TOUPPER "${TESSIX_BUILD_TESTS}" tessix_build_tests)
if(tessix_build_tests STREQUAL "AUTO")
  if(WIN32)
    if(EXISTS ${TESSIX_GTEST_SOURCE_DIR}/CMakeLists.txt)
      set(TESSIX_TESTS ON)
    endif()
  else()
    find_package(GTest QUIET)
    set(TESSIX_TESTS ${GTest_FOUND})
  endif()
  if(NOT TESSIX_TESTS)
    message(STATUS "GoogleTest not found: building tessix without its test suite (Debian: libgtest-dev)")
  endif()
elseif(TESSIX_BUILD_TESTS)
  set(TESSIX_TESTS ON)
else()
  set(TESSIX_TESTS OFF)
endif()
