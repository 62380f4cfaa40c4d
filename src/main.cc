#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/host_arguments.h"
#include "tessix.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = tessix::hostArguments(argc, argv);
  auto console = tessix::makeHostConsole();
  auto fs = tessix::makeHostFileSystem();
  return tessix::runTessix(args, *console, *fs);
}
