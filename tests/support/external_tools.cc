/*
 * Searches PATH for programs and, where a name alone does not prove that it is the right tool,
 * runs the candidate and judges it by its exit status or output. Candidates are tried in order and
 * the first that passes is returned.
 */
#include "support/external_tools.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "support/run_program.h"

namespace tessix::test {

std::string findProgram(const std::string& name) {
  // A name with a slash is a path already, so PATH is not searched for it.
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty element, as between two colons, means the current directory.
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::string pythonWithModule(const std::string& module) {
  for (const std::string candidate : {"/usr/bin/python3", "python3"}) {
    const std::string program = findProgram(candidate);
    if (program.empty()) continue;
    ProgramRun run;
    run.args = {"-c", "import " + module};
    // Python exits with a nonzero status when the import fails, and the next candidate gets its
    // turn.
    if (runProgram(program, run).exitStatus == 0) return program;
  }
  return "";
}

std::string pythonWithPillow() {
  return pythonWithModule("PIL.Image");
}

std::string imageMagickConvert() {
  for (const std::string candidate : {"convert-im6.q16", "convert-im6", "convert"}) {
    const std::string program = findProgram(candidate);
    if (program.empty()) continue;
    ProgramRun run;
    run.args = {"-version"};
    const ProgramResult result = runProgram(program, run);
    // Other tools can also be called convert, so the version text has to confirm it.
    if (result.exitStatus == 0 && result.out.find("ImageMagick") != std::string::npos)
      return program;
  }
  return "";
}

std::string graphicsMagick() {
  return findProgram("gm");
}

}  // namespace tessix::test
