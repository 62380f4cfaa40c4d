#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/host.h"
#include "tessix.h"

int main(int argc, char** argv) {
  tessix::keepFreedBlocksForReuse();
  const std::vector<std::string> args = tessix::hostArguments(argc, argv);
  auto console = tessix::makeHostConsole();
  auto fs = tessix::makeHostFileSystem();
  const int status = tessix::runTessix(args, *console, *fs);
  // What the run printed is its result (the list above all); when standard
  // output could not take it (a full disk, say), the run did not succeed.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    (void)std::fputs("\nError: main() Writing to standard output\n", stderr);
    return 1;
  }
  return status;
}
