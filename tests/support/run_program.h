// Runs the built tessix (or another program) as a child process with given
// arguments, standard input and working directory, under a timeout, and
// returns what it printed and how it ended. When TESSIX_TEST_WRAPPER is set
// (for example "valgrind --error-exitcode=99 -q"), tessix is started
// through it and the timeout is scaled by TESSIX_TEST_TIMEOUT_SCALE.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tessix::test {

struct ProgramResult {
  int exitStatus = -1;  // exit status, or -1 when it did not exit normally
  int termSignal = 0;   // the signal that ended it, if any
  bool timedOut = false;
  std::string out;  // standard output
  std::string err;  // standard error
};

struct ProgramRun {
  std::vector<std::string> args;  // after the program name
  std::string input;              // given on standard input, then end of input
  std::string cwd;                // empty: the current directory
  double timeoutSeconds = 30;
  std::string argv0;  // empty: the program's path
};

// Runs tessix itself (through the wrapper, when one is set).
ProgramResult runTessix(const ProgramRun& run);
// Runs any program found on PATH or by path (never through the wrapper).
ProgramResult runProgram(const std::string& program, const ProgramRun& run);

#ifndef _WIN32
// Runs body in a child process, a fork of this one, as runProgram runs a
// program (run.args and run.argv0 aside), with the timeout scaled as for
// tessix; the child ends with body's result as its exit status, or by a
// signal.
ProgramResult runInChild(const ProgramRun& run, const std::function<int()>& body);
#endif

// The path of the built tessix.
std::string tessixPath();

// The command that starts tessix with these arguments: the wrapper's words
// (when TESSIX_TEST_WRAPPER is set), the path of tessix, the arguments.
std::vector<std::string> tessixCommand(const std::vector<std::string>& args);

// How much longer than usual tessix may take: TESSIX_TEST_TIMEOUT_SCALE when
// a wrapper is set, else 1.
double timeoutScale();

// Whether tessix runs under Valgrind (the wrapper names it), which handles
// some signals and limits its own way.
bool underValgrind();

}  // namespace tessix::test
