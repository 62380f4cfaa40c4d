#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/file_system.h"
#include "tessix.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  auto console = tessix::makeHostConsole();
  auto fs = tessix::makeHostFileSystem();
  return tessix::runTessix(args, *console, *fs);
}
