#include "support/terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace tessix::test {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point after(double seconds) {
  return Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
}

int msLeft(Clock::time_point deadline) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return ms > 0 ? static_cast<int>(ms) : 0;
}

}  // namespace

TerminalRun::TerminalRun(const std::vector<std::string>& args, const std::string& cwd,
                         const std::string& programPath) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
  tcgetattr(slave_, &before_);
  const std::string program = programPath.empty() ? tessixPath() : programPath;
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    for (int fd = 0; fd < 3; ++fd) dup2(slave_, fd);
    close(slave_);
    close(master_);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGPIPE}) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  pid_ = pid;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

TerminalRun::~TerminalRun() {
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void TerminalRun::type(std::string_view bytes) {
  size_t done = 0;
  const auto deadline = after(5);
  while (done < bytes.size() && Clock::now() < deadline) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else {
      readAvailable(10);  // make room: the program may be blocked writing
    }
  }
}

void TerminalRun::readAvailable(int waitMs) {
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, waitMs) <= 0) return;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return;
    out_.append(buf, static_cast<size_t>(n));
  }
}

int TerminalRun::count(std::string_view text) const {
  int n = 0;
  for (size_t at = out_.find(text); at != std::string::npos; at = out_.find(text, at + text.size())) ++n;
  return n;
}

bool TerminalRun::waitFor(std::string_view text, int wanted, double timeoutSeconds) {
  const auto deadline = after(timeoutSeconds);
  while (count(text) < wanted) {
    const int left = msLeft(deadline);
    if (left == 0) return false;
    readAvailable(left < 50 ? left : 50);
  }
  return true;
}

void TerminalRun::readFor(double seconds) {
  const auto deadline = after(seconds);
  for (int left = msLeft(deadline); left > 0; left = msLeft(deadline)) readAvailable(left);
}

ProgramResult TerminalRun::wait(double timeoutSeconds) {
  if (ended_ || pid_ <= 0) return result_;
  const auto deadline = after(timeoutSeconds);
  int status = 0;
  for (;;) {
    readAvailable(20);
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    if (r < 0 && errno != EINTR) return result_;
    if (msLeft(deadline) == 0) {
      result_.timedOut = true;
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
  }
  readAvailable(0);
  ended_ = true;
  if (WIFEXITED(status)) result_.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result_.termSignal = WTERMSIG(status);
  result_.out = out_;
  return result_;
}

termios TerminalRun::modes() const {
  termios now{};
  tcgetattr(slave_, &now);
  return now;
}

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

}  // namespace tessix::test
