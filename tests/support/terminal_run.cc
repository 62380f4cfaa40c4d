/*
 * Runs a program on a pseudo-terminal, types at it, gathers what it prints and has Python's pyte
 * emulator turn that into screen text. The constructor forks the child, directly or below a
 * session leader that plays the shell's part, while the parent keeps both ends: the master to talk
 * through, the slave to look at the modes. Output reaches out_ through readAvailable, which the
 * waiting methods call until their condition holds or a deadline stretched by timeoutScale()
 * passes. resize() notes the offset in out_ at which a size begins, so that screen() can replay
 * it. wait() reaps the child; the destructor kills one not yet reaped.
 */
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

#include "support/external_tools.h"
#include "support/temp_dir.h"

namespace tessix::test {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point after(double seconds) {
  return Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
}

// The screen of a terminal that has been sent the output and had each size
// ("from:columns:rows", the first from 0) from that offset in it on.
std::string drawScreen(std::string_view output, const std::vector<std::string>& sizes);

// Rounds down and stops at 0: a negative timeout would make poll() wait without end, and the loops
// here take 0 as their signal to give up.
int msLeft(Clock::time_point deadline) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return ms > 0 ? static_cast<int>(ms) : 0;
}

}  // namespace

namespace {

// Ignored signals and the signal mask survive exec, so without this the program would start with
// whatever the test process had set.
void defaultSignals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGCHLD}) {
    signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The pointers lead into command's strings, which must live until exec replaces the process. _exit
// skips the exit handlers and buffered output copied from the test process.
[[noreturn]] void execTessix(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// The session leader above a job: starts tessix in a process group of its
// own as the terminal's foreground group, reports its pid, waits for it to
// end (through stops and continues) and ends as it ended.
[[noreturn]] void leadJob(const std::vector<std::string>& command, int pidPipe) {
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    defaultSignals();
    execTessix(command);
  }
  // 125 here, 126 for a failed chdir and 127 for a failed exec tell a failed start by its status.
  if (job < 0) _exit(125);
  // Both sides of the fork set the group: whichever runs first, it exists before the terminal is
  // handed to it.
  setpgid(job, job);
  // The leader is in the foreground until it hands the terminal over.
  signal(SIGTTOU, SIG_IGN);
  tcsetpgrp(STDIN_FILENO, job);
  // Sent after the handover, so once the constructor has read the pid, the job's group has been
  // made the foreground one.
  const ssize_t ignored = write(pidPipe, &job, sizeof job);
  (void)ignored;
  close(pidPipe);
  // Only tessix's group gets the terminal's signals; the leader ignores the
  // ones sent to it by hand.
  signal(SIGHUP, SIG_IGN);
  int status = 0;
  // Without WUNTRACED, waitpid does not return when the job merely stops.
  while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    // The leader dies of the same signal, so that wait() sees it as if it had watched tessix
    // itself. The default action must come back first: SIGHUP, for one, is ignored above.
    signal(WTERMSIG(status), SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    kill(getpid(), WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 124);
}

}  // namespace

TerminalRun::TerminalRun(const std::vector<std::string>& args, const std::string& cwd, Start start,
                         const std::string& program) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
  // Taken before the fork, so both records show the terminal as it was before the program could
  // change it.
  tcgetattr(slave_, &before_);
  sttyBefore_ = sttySettings();
  // Another program runs as it is; tessix through the wrapper, when one is set.
  std::vector<std::string> command{program};
  command.insert(command.end(), args.begin(), args.end());
  if (program.empty()) command = tessixCommand(args);
  int pidPipe[2] = {-1, -1};
  if (start == Start::ShellJob && pipe(pidPipe) != 0) return;
  const pid_t pid = fork();
  if (pid == 0) {
    // Only a session leader without a terminal can take one as its controlling terminal, and only
    // then do typed keys such as Ctrl-C become signals.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    for (int fd = 0; fd < 3; ++fd) dup2(slave_, fd);
    close(slave_);
    close(master_);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    if (start == Start::ShellJob) {
      close(pidPipe[0]);
      leadJob(command, pidPipe[1]);
    }
    defaultSignals();
    execTessix(command);
  }
  pid_ = pid;
  tessixPid_ = pid;
  if (start == Start::ShellJob) {
    // The parent's copy of the write end goes first; with it open, the read below could wait for
    // ever on a child that ended without reporting.
    close(pidPipe[1]);
    pid_t job = -1;
    if (pid < 0 || read(pidPipe[0], &job, sizeof job) != static_cast<ssize_t>(sizeof job)) job = -1;
    close(pidPipe[0]);
    tessixPid_ = job;
  }
  // readAvailable reads until nothing is left and type() turns to reading when a write doesn't
  // fit; both would hang on a blocking master.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

bool TerminalRun::stopped() const {
  if (tessixPid_ <= 0) return false;
  const std::vector<uint8_t> stat = readFileBytes("/proc/" + std::to_string(tessixPid_) + "/stat");
  const std::string text(stat.begin(), stat.end());
  // pid (name) state ...: the state follows the name's closing parenthesis.
  const size_t close = text.rfind(')');
  // In "12 (a) b) T 1" the last parenthesis is the one that counts, and the state stands two
  // places after it. T is stopped by a signal, t by a tracer.
  return close != std::string::npos && close + 2 < text.size() &&
         (text[close + 2] == 'T' || text[close + 2] == 't');
}

// Nothing is read from the terminal here, so a program blocked on a full one never gets to its key
// wait: take its output first.
bool TerminalRun::waitForKeyWait(double timeoutSeconds) const {
  if (tessixPid_ <= 0) return false;
  const std::string proc = "/proc/" + std::to_string(tessixPid_);
  const auto deadline = after(timeoutSeconds * timeoutScale());
  for (;;) {
    const std::vector<uint8_t> wchan = readFileBytes(proc + "/wchan");
    const std::string where(wchan.begin(), wchan.end());
    const std::vector<uint8_t> stat = readFileBytes(proc + "/stat");
    const std::string text(stat.begin(), stat.end());
    const size_t close = text.rfind(')');
    const bool sleeping =
        close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
    // Where the kernel hides the function a process sleeps in, sleeping
    // must do.
    const bool hidden = where.empty() || where == "0";
    // A sleep elsewhere, as in a blocked write, must not pass for waiting on a key.
    if (sleeping && (hidden || where.find("poll") != std::string::npos)) return true;
    if (msLeft(deadline) == 0) return false;
    // With no descriptors, poll() is just a 10 ms sleep.
    poll(nullptr, 0, 10);
  }
}

bool TerminalRun::waitForStop(double timeoutSeconds) const {
  const auto deadline = after(timeoutSeconds * timeoutScale());
  while (!stopped()) {
    if (msLeft(deadline) == 0) return false;
    poll(nullptr, 0, 10);
  }
  return true;
}

// A failure comes back as text, so comparing it with good settings shows a difference and the
// reason.
std::string TerminalRun::sttySettings() const {
  const char* name = ttyname(slave_);
  if (name == nullptr) return "";
  ProgramRun run;
  run.args = {"-g", "-F", name};
  run.timeoutSeconds = 10;
  const ProgramResult result = runProgram("stty", run);
  return result.exitStatus == 0 ? result.out : "stty failed: " + result.err;
}

TerminalRun::~TerminalRun() {
  if (pid_ > 0 && !ended_) {
    // Killing the leader would leave the job running, as it is a process of its own in another
    // group.
    if (tessixPid_ > 0 && tessixPid_ != pid_) kill(tessixPid_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

// A write may take only part: after 3 of 10 bytes the next starts at the fourth. When the time is
// up, the rest is dropped without notice.
void TerminalRun::type(std::string_view bytes) {
  size_t done = 0;
  const auto deadline = after(5 * timeoutScale());
  while (done < bytes.size() && Clock::now() < deadline) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else {
      readAvailable(10);  // make room: the program may be blocked writing
    }
  }
}

void TerminalRun::resize(int columns, int rows) {
  readAvailable(0);  // what came before was drawn at the old size
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &size);
  sizes_.push_back(Size{out_.size(), columns, rows});
  // screen() stores the output's length plus 1, at least 1, so 0 forces a redraw even if no output
  // follows.
  screenDrawnAt_ = 0;
}

// Waits up to waitMs for the first bytes, then drains without waiting. As slave_ stays open here,
// the program's end does not show as a hangup on the master.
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

// Matches don't overlap: "aa" is found twice in "aaaa". The search moves on by the text's length,
// so the text must not be empty.
int TerminalRun::count(std::string_view text) const {
  int n = 0;
  for (size_t at = out_.find(text); at != std::string::npos; at = out_.find(text, at + text.size()))
    ++n;
  return n;
}

// Counts from the start of the run: with wanted 2, a text already printed twice returns at once.
bool TerminalRun::waitFor(std::string_view text, int wanted, double timeoutSeconds) {
  const auto deadline = after(timeoutSeconds * timeoutScale());
  while (count(text) < wanted) {
    const int left = msLeft(deadline);
    if (left == 0) return false;
    readAvailable(left < 50 ? left : 50);
  }
  return true;
}

const std::string& TerminalRun::screen() {
  // Each drawing starts Python over the whole output, so it is redone only after new output or a
  // resize.
  if (screenDrawnAt_ != out_.size() + 1) {
    std::vector<std::string> sizes;
    for (const Size& size : sizes_) {
      sizes.push_back(std::to_string(size.from) + ":" + std::to_string(size.columns) + ":" +
                      std::to_string(size.rows));
    }
    screen_ = drawScreen(out_, sizes);
    screenDrawnAt_ = out_.size() + 1;
  }
  return screen_;
}

// Without the emulator the screen is "", so a wait for some text then lasts until its deadline.
bool TerminalRun::waitForScreen(const std::function<bool(const std::string& screen)>& shows,
                                double timeoutSeconds) {
  const auto deadline = after(timeoutSeconds * timeoutScale());
  while (!shows(screen())) {
    const int left = msLeft(deadline);
    if (left == 0) return false;
    readAvailable(left < 50 ? left : 50);
  }
  return true;
}

bool TerminalRun::waitForScreen(std::string_view text, double timeoutSeconds) {
  return waitForScreen(
      [text](const std::string& shown) { return shown.find(text) != std::string::npos; },
      timeoutSeconds);
}

void TerminalRun::readFor(double seconds) {
  const auto deadline = after(seconds * timeoutScale());
  // readAvailable returns as soon as it has read something, hence the loop to fill the whole time.
  for (int left = msLeft(deadline); left > 0; left = msLeft(deadline)) readAvailable(left);
}

ProgramResult TerminalRun::wait(double timeoutSeconds) {
  if (ended_ || pid_ <= 0) return result_;
  const auto deadline = after(timeoutSeconds * timeoutScale());
  int status = 0;
  for (;;) {
    // Reading goes on while waiting, since a child blocked on a full terminal would never end.
    readAvailable(20);
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    if (r < 0 && errno != EINTR) return result_;
    if (msLeft(deadline) == 0) {
      result_.timedOut = true;
      if (tessixPid_ > 0 && tessixPid_ != pid_) kill(tessixPid_, SIGKILL);
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
  }
  // Picks up what was printed between the last read and the end. Standard error goes to the same
  // terminal, so it is in out too.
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

// Of the control characters only VMIN and VTIME, which govern reads without line editing, are
// compared.
bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

namespace {

// Feeds the output to the emulator, which takes each size ("from:columns:rows",
// the first from 0) once it has been fed the output before `from`.
constexpr const char* kDrawScreen =
    "import sys, pyte\n"
    "data = sys.stdin.buffer.read()\n"
    "sizes = [[int(n) for n in size.split(':')] for size in sys.argv[1:]]\n"
    "screen = pyte.Screen(sizes[0][1], sizes[0][2])\n"
    "stream = pyte.ByteStream(screen)\n"
    "at = 0\n"
    "for start, columns, rows in sizes:\n"
    "    stream.feed(data[at:start])\n"
    "    at = start\n"
    "    screen.resize(rows, columns)\n"
    "stream.feed(data[at:])\n"
    "sys.stdout.buffer.write('\\n'.join(r.rstrip() for r in screen.display).encode('utf-8', "
    "'replace'))\n";

const std::string& screenPython() {
  static const std::string python = pythonWithModule("pyte");
  return python;
}

// With "0:80:25" and "500:100:30", the first 500 bytes are drawn on 80 columns by 25 rows, then
// the screen is resized and fed the rest.
std::string drawScreen(std::string_view output, const std::vector<std::string>& sizes) {
  if (!haveScreenEmulator()) return "";
  ProgramRun run;
  run.args = {"-c", kDrawScreen};
  run.args.insert(run.args.end(), sizes.begin(), sizes.end());
  run.input = std::string(output);
  run.timeoutSeconds = 30;
  const ProgramResult result = runProgram(screenPython(), run);
  return result.exitStatus == 0 ? result.out : "pyte failed: " + result.err;
}

}  // namespace

bool haveScreenEmulator() {
  return !screenPython().empty();
}

// Assumes the constructor's starting size throughout; output of a resized run needs screen().
std::string screenText(std::string_view output) {
  return drawScreen(output, {"0:80:25"});
}

std::vector<std::string> screenRows(std::string_view output) {
  std::vector<std::string> rows;
  const std::string text = screenText(output);
  // Without this, a missing emulator would give one empty row instead of none.
  if (text.empty()) return rows;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    rows.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // The last row has no newline after it, so the loop leaves it over.
  rows.push_back(text.substr(start));
  return rows;
}

}  // namespace tessix::test
