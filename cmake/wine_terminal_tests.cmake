# The Windows tessix.exe on a terminal under Wine (the wine-terminal preset):
# a POSIX build of only the tests in tests/wine_terminal, which start
# TESSIX_WINDOWS_EXE (made by the windows preset) through Wine on a
# pseudo-terminal of their own and read its screen through the pyte terminal
# emulator. They use the Wine prefix of the Windows build's own tests.
find_program(TESSIX_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT TESSIX_WINE)
  find_program(TESSIX_WINE NAMES wine64 wine)
endif()
if(NOT TESSIX_WINE)
  message(FATAL_ERROR "The tests of tessix.exe on a terminal need Wine (Debian: wine64)")
endif()
if(DEFINED ENV{WINEPREFIX})
  set(TESSIX_WINE_PREFIX $ENV{WINEPREFIX})
else()
  get_filename_component(TESSIX_WINE_PREFIX ${TESSIX_WINDOWS_EXE} DIRECTORY)
  set(TESSIX_WINE_PREFIX ${TESSIX_WINE_PREFIX}/wine-prefix)
endif()

# The pseudo-terminal harness alone: these tests need no part of tessix itself.
add_library(tessix_terminal_support STATIC
  ${PROJECT_SOURCE_DIR}/tests/support/terminal_run.cc
  ${PROJECT_SOURCE_DIR}/tests/support/run_program_posix.cc
  ${PROJECT_SOURCE_DIR}/tests/support/temp_dir_posix.cc
  ${PROJECT_SOURCE_DIR}/tests/support/external_tools.cc)
target_include_directories(tessix_terminal_support PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(tessix_terminal_support PUBLIC GTest::gtest)
target_compile_options(tessix_terminal_support PRIVATE ${TESSIX_WARNINGS})
target_compile_definitions(tessix_terminal_support PUBLIC
  TESSIX_BINARY="${TESSIX_WINDOWS_EXE}"
  TESSIX_WINDOWS_EXE="${TESSIX_WINDOWS_EXE}"
  TESSIX_WINE="${TESSIX_WINE}"
  TESSIX_WINE_PREFIX="${TESSIX_WINE_PREFIX}"
  TESSIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/wine_terminal/*_test.cc)
add_executable(wine_terminal_tests ${sources})
target_link_libraries(wine_terminal_tests PRIVATE tessix_terminal_support GTest::gtest_main)
target_compile_options(wine_terminal_tests PRIVATE ${TESSIX_WARNINGS})
# One Wine start a test, each step of it a bounded wait; the time-out ends a
# run that hangs all the same.
gtest_discover_tests(wine_terminal_tests NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
