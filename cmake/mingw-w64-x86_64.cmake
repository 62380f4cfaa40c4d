# Cross-compiles a native 64-bit Windows console program with Debian's
# MinGW-w64 (package g++-mingw-w64-x86-64). Programs are linked statically,
# so tessix.exe runs without any DLL beside it. Test programs run through
# Wine (package wine64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TESSIX_MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread model: the full C++ thread library, linked statically.
set(CMAKE_C_COMPILER ${TESSIX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSIX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSIX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TESSIX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest and test discovery start the test programs through Wine.
find_program(TESSIX_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT TESSIX_WINE)
  find_program(TESSIX_WINE NAMES wine64 wine)
endif()
if(TESSIX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSIX_WINE})
endif()
