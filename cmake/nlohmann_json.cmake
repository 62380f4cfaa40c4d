# nlohmann-json, which writes the JSON lines of -j, as the target
# tessix::json. It is header-only and always required: -j is part of every
# build, so scripts can count on it.
#
# On Debian hosts: the installed package (nlohmann-json3-dev) through its
# CMake package. In the Windows cross build, whose toolchain looks only in
# MinGW's own root, the same package's headers are copied into the build
# folder and used from there.

if(WIN32)
  set(tessix_json_headers /usr/include/nlohmann)
  if(NOT EXISTS ${tessix_json_headers}/json.hpp)
    message(FATAL_ERROR "nlohmann-json's headers are not in ${tessix_json_headers} "
                        "(Debian: nlohmann-json3-dev)")
  endif()
  set(tessix_json_include ${CMAKE_BINARY_DIR}/nlohmann-json-include)
  file(COPY ${tessix_json_headers} DESTINATION ${tessix_json_include})
  add_library(tessix_json INTERFACE)
  target_include_directories(tessix_json SYSTEM INTERFACE ${tessix_json_include})
  add_library(tessix::json ALIAS tessix_json)
else()
  find_package(nlohmann_json 3 REQUIRED)
  add_library(tessix_json INTERFACE)
  target_link_libraries(tessix_json INTERFACE nlohmann_json::nlohmann_json)
  add_library(tessix::json ALIAS tessix_json)
endif()
