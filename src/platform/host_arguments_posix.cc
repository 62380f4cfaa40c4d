/*
 * Copies exactly argc strings, so argv's closing null pointer is never read, and takes only '-'
 * for options.
 */
#include "platform/host_arguments.h"

namespace tessix {

std::vector<std::string> hostArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

namespace host {

bool isHelpRequest(const std::string& /*arg*/) {
  return false;
}

bool isOptionStart(char c) {
  return c == '-';
}

}  // namespace host

}  // namespace tessix
