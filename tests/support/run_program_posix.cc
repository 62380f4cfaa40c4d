/*
 * Starts a child with its three standard streams on pipes, then feeds and drains them in one poll
 * loop until both outputs close or the deadline passes. Programs and in-process bodies share that
 * path and differ only in what the child runs after the fork. Environment variables are read
 * afresh on each call to choose the wrapper and the timeout scale.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>

#include "support/run_program.h"

extern char** environ;

namespace tessix::test {

namespace {

// Splits on whitespace alone; quotes have no special meaning, so a wrapper argument cannot contain
// a space.
std::vector<std::string> splitWords(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Forks; the child, its standard streams on pipes and in run.cwd, runs
// `child`, which must not return. The parent feeds run.input, collects the
// output and waits, under run.timeoutSeconds.
ProgramResult forkAndWait(const ProgramRun& run, const std::function<void()>& child) {
  ProgramResult result;
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) return result;

  const pid_t pid = fork();
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // The child must drop its own copy of the input's write end, or it would never see end of
    // input.
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or print twice. Status 126 means the directory could not be entered, 127 that
    // child() returned, as after a failed exec.
    if (!run.cwd.empty() && chdir(run.cwd.c_str()) != 0) _exit(126);
    child();
    _exit(127);
  }
  // While the parent held these write ends, reading the outputs would never reach end of file.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  // A child may exit without reading its input; the write then fails with EPIPE instead of killing
  // this process. The setting stays in force after the call.
  signal(SIGPIPE, SIG_IGN);
  // A blocking write could deadlock: the parent stuck on a full input pipe, the child on a full
  // output pipe nobody drains.
  fcntl(inPipe[1], F_SETFL, O_NONBLOCK);

  size_t written = 0;
  int inFd = inPipe[1];
  if (run.input.empty()) {
    close(inFd);
    inFd = -1;
  }
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long>(run.timeoutSeconds * 1000));
  int outFd = outPipe[0], errFd = errPipe[0];
  while (outFd >= 0 || errFd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[3];
    int n = 0;
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    // Waits at most 200 ms before the deadline is looked at again; an interrupted poll simply goes
    // round once more.
    if (poll(fds, static_cast<nfds_t>(n), static_cast<int>(left < 200 ? left : 200)) < 0) continue;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == inFd) {
        const ssize_t w = write(inFd, run.input.data() + written, run.input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // When the reader is gone, the rest of the input counts as written so that the pipe gets
        // closed below.
        if (w < 0 && errno != EAGAIN) written = run.input.size();
        if (written >= run.input.size()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      char buf[65536];
      const ssize_t r = read(fds[i].fd, buf, sizeof buf);
      std::string& sink = fds[i].fd == outFd ? result.out : result.err;
      if (r > 0) {
        sink.append(buf, static_cast<size_t>(r));
      } else {
        close(fds[i].fd);
        (fds[i].fd == outFd ? outFd : errFd) = -1;
      }
    }
  }
  for (int fd : {inFd, outFd, errFd}) {
    if (fd >= 0) close(fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by SIGKILL keeps exitStatus -1 and gets termSignal 9.
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.termSignal = WTERMSIG(status);
  return result;
}

ProgramResult spawnAndWait(const std::vector<std::string>& argv, const ProgramRun& run) {
  return forkAndWait(run, [&] {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The file to execute is kept apart from args[0], so run.argv0 changes only the name the
    // program sees.
    std::string file = argv[0];
    if (!run.argv0.empty()) args[0] = const_cast<char*>(run.argv0.c_str());
    execvp(file.c_str(), args.data());
  });
}

}  // namespace

std::string tessixPath() {
  return TESSIX_BINARY;
}

std::vector<std::string> tessixCommand(const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  if (const char* wrapper = std::getenv("TESSIX_TEST_WRAPPER"); wrapper != nullptr && *wrapper) {
    argv = splitWords(wrapper);
  }
  argv.push_back(tessixPath());
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

double timeoutScale() {
  const char* wrapper = std::getenv("TESSIX_TEST_WRAPPER");
  const char* scale = std::getenv("TESSIX_TEST_TIMEOUT_SCALE");
  if (wrapper == nullptr || *wrapper == 0 || scale == nullptr) return 1;
  const double factor = std::atof(scale);
  // Text that is no number gives 0 and so a factor of 1; a scale can lengthen the timeout but not
  // shorten it.
  return factor > 1 ? factor : 1;
}

bool underValgrind() {
  const char* wrapper = std::getenv("TESSIX_TEST_WRAPPER");
  return wrapper != nullptr && std::string(wrapper).find("valgrind") != std::string::npos;
}

ProgramResult runTessix(const ProgramRun& run) {
  const std::vector<std::string> argv = tessixCommand(run.args);
  ProgramRun scaled = run;
  scaled.timeoutSeconds *= timeoutScale();
  // More words than the path and the arguments means a wrapper comes first, and argv0 would rename
  // that instead of tessix. With two arguments, "valgrind -q" makes five words against three.
  if (!run.argv0.empty() && argv.size() > run.args.size() + 1) scaled.argv0.clear();
  return spawnAndWait(argv, scaled);
}

ProgramResult runInChild(const ProgramRun& run, const std::function<int()>& body) {
  ProgramRun scaled = run;
  scaled.timeoutSeconds *= timeoutScale();
  return forkAndWait(scaled, [&] { _exit(body()); });
}

ProgramResult runProgram(const std::string& program, const ProgramRun& run) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), run.args.begin(), run.args.end());
  return spawnAndWait(argv, run);
}

}  // namespace tessix::test
