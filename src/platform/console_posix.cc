#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>

#include "platform/console.h"

namespace tessix {

namespace {

constexpr int kEsc = 27;

// How long a byte may take to follow ESC and still belong to its sequence.
// Terminals send a key's whole sequence at once; a person can't type a
// second key this fast.
constexpr int kEscapeWaitMs = 50;

// What nextByte gives besides a byte.
constexpr int kNoByteYet = -2;  // the wait ran out
constexpr int kInputEnded = -1;
constexpr int kRedraw = -3;  // the window changed size, or the process was continued

// The terminal state that signal handlers must restore. Handlers can only
// reach file-level state; everything here is written before the handlers are
// installed and read by them with async-signal-safe calls only.
termios gSavedTerminal{};
termios gKeyModeTerminal{};
volatile sig_atomic_t gKeyModeActive = 0;
// Set by the signals after which the screen must be drawn again.
volatile sig_atomic_t gRedraw = 0;

// Signals whose default action ends the run (all but those that stop,
// continue or are ignored by default), the real-time signals besides: the
// terminal is restored, then the signal ends the process as it would have
// without us.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
// What each signal did before key mode took it, by signal number.
struct sigaction gOldEnding[NSIG];
bool gEndingInstalled[NSIG] = {};
struct sigaction gOldStop {};
bool gStopInstalled = false;
struct sigaction gOldContinue {};
bool gContinueInstalled = false;
struct sigaction gOldResize {};
bool gResizeInstalled = false;

void restoreTerminalNow() {
  if (gKeyModeActive) ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
}

// The signals a fault of the processor raises, which come again when the
// handler returns to the instruction that faulted.
bool isProcessorFault(int sig) {
  return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
}

extern "C" void onEndingSignal(int sig, siginfo_t* info, void* /*context*/) {
  restoreTerminalNow();
  // Back to what the signal did before (its default action, or a
  // sanitizer's handler, which must see the fault).
  ::sigaction(sig, &gOldEnding[sig], nullptr);
  // A fault the processor raised comes again as this handler returns, now
  // with its own address, to that action; any other signal is sent again
  // and, held back until this handler returns, then ends the process.
  if (isProcessorFault(sig) && info != nullptr && info->si_code > 0) return;
  (void)::raise(sig);
}

extern "C" void onStopSignal(int sig) {
  const int savedErrno = errno;
  restoreTerminalNow();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction mine {};
  ::sigaction(sig, &dfl, &mine);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, sig);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  (void)::raise(sig);  // the process stops here until it is continued
  // raise() of a stop signal returns once the process is continued.
  // cppcheck-suppress unreachableCode
  ::sigaction(sig, &mine, nullptr);
  if (gKeyModeActive) ::tcsetattr(STDIN_FILENO, TCSANOW, &gKeyModeTerminal);
  gRedraw = 1;
  errno = savedErrno;
}

// Continued after any stop (also one by SIGSTOP, which has no handler): key
// mode again, as the shell may have changed the modes meanwhile.
extern "C" void onContinueSignal(int /*sig*/) {
  const int savedErrno = errno;
  if (gKeyModeActive) ::tcsetattr(STDIN_FILENO, TCSANOW, &gKeyModeTerminal);
  gRedraw = 1;
  errno = savedErrno;
}

extern "C" void onResizeSignal(int /*sig*/) {
  gRedraw = 1;
}

// The signals that call for the screen again; the wait for a key lets them
// in only while it waits.
void addRedrawSignals(sigset_t& set) {
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  sigaddset(&set, SIGWINCH);
}

// Installs a handler unless the signal is ignored (as under nohup), which
// must stay so. Interrupted calls go on (a write cut short would count as a
// failed one); the wait for a key sees the signal all the same.
bool installHandler(int sig, void (*handler)(int), struct sigaction& old) {
  if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return false;
  struct sigaction act {};
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_RESTART;
  return ::sigaction(sig, &act, nullptr) == 0;
}

// Puts onEndingSignal on sig, keeping what it did before in gOldEnding,
// unless the signal is ignored, which must stay so. Key reads go on after
// it, since it ends the process anyway.
bool installEndingHandler(int sig) {
  struct sigaction& old = gOldEnding[sig];
  if (::sigaction(sig, nullptr, &old) != 0 ||
      ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_IGN)) {
    return false;
  }
  struct sigaction act {};
  act.sa_sigaction = onEndingSignal;
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_SIGINFO | SA_RESTART;
  return ::sigaction(sig, &act, nullptr) == 0;
}

// Calls fn with every signal that gets the ending handler.
template <typename Fn>
void forEachEndingSignal(Fn fn) {
  for (const int sig : kEndingSignals) fn(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && sig < NSIG; ++sig) fn(sig);
}

// Standard input and output. On a terminal, key mode reads keys one at a
// time without echo, and the bytes that cursor and function keys send are
// read whole as one key without a character code. From a pipe or file every
// byte is one key and nothing waits on time.
class HostConsole : public Console {
 public:
  HostConsole()
      : inTerminal_(::isatty(STDIN_FILENO) == 1), outTerminal_(::isatty(STDOUT_FILENO) == 1) {}
  ~HostConsole() override { endKeyMode(); }
  HostConsole(const HostConsole&) = delete;
  HostConsole& operator=(const HostConsole&) = delete;

  // A failed write stays in ferror(stdout), which main looks at before the
  // run's status is given.
  void write(std::string_view text) override {
    (void)std::fwrite(text.data(), 1, text.size(), stdout);
  }
  void flush() override { (void)std::fflush(stdout); }
  void writeError(std::string_view text) override {
    flush();
    (void)std::fwrite(text.data(), 1, text.size(), stderr);
  }
  void clearScreen() override {
    if (!outTerminal_) return;
    // What is drawn from here on is drawn at the window's size as it is now.
    gRedraw = 0;
    write("\x1b[H\x1b[2J");
  }

  WindowSize windowSize() override {
    winsize ws{};
    if (!outTerminal_ || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return {};
    return {ws.ws_col, ws.ws_row};
  }

  int readKey() override {
    flush();
    const int c = nextByte(-1);
    if (c == kInputEnded) return kKeyEndOfInput;
    if (c == kRedraw) return kKeyRedraw;
    if (c != kEsc || !inTerminal_) return c;
    return readAfterEscape();
  }

  void enterKeyMode() override {
    if (!inTerminal_ || gKeyModeActive) return;
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios keys = saved;
    // Keys one at a time and no echo; ISIG stays, so Ctrl+C still interrupts.
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    gSavedTerminal = saved;
    gKeyModeTerminal = keys;
    // The handlers must be in place before the terminal changes, so that no
    // signal can find it changed and leave it so.
    gKeyModeActive = 1;
    forEachEndingSignal([](int sig) { gEndingInstalled[sig] = installEndingHandler(sig); });
    // Back from a stop, or when the window changes its size, the wait for a
    // key returns so that the menu draws its screen again (over whatever the
    // shell printed meanwhile). Output that goes to no terminal has no window.
    gRedraw = 0;
    gStopInstalled = installHandler(SIGTSTP, onStopSignal, gOldStop);
    gContinueInstalled = installHandler(SIGCONT, onContinueSignal, gOldContinue);
    gResizeInstalled = outTerminal_ && installHandler(SIGWINCH, onResizeSignal, gOldResize);
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &keys) != 0) leaveKeyMode();
  }

  void leaveKeyMode() override { endKeyMode(); }

 private:
  static void endKeyMode() {
    if (gKeyModeActive == 0) return;
    (void)std::fflush(stdout);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
    gKeyModeActive = 0;
    forEachEndingSignal([](int sig) {
      if (gEndingInstalled[sig]) ::sigaction(sig, &gOldEnding[sig], nullptr);
      gEndingInstalled[sig] = false;
    });
    if (gStopInstalled) ::sigaction(SIGTSTP, &gOldStop, nullptr);
    if (gContinueInstalled) ::sigaction(SIGCONT, &gOldContinue, nullptr);
    if (gResizeInstalled) ::sigaction(SIGWINCH, &gOldResize, nullptr);
    gStopInstalled = gContinueInstalled = gResizeInstalled = false;
  }

  // After an ESC from a terminal: a lone ESC, or one whole key sequence
  // (ESC [ ... final, ESC O x, or ESC and another key as Alt sends it).
  int readAfterEscape() {
    const int next = nextByte(kEscapeWaitMs);
    if (next == kNoByteYet || next == kInputEnded) return kEsc;
    if (next == kEsc) {
      // Two ESC presses: the second one stands on its own.
      pending_ = kEsc;
      return kKeyNoChar;
    }
    if (next == '[') {
      readControlSequence();
    } else if (next == 'O') {
      const int final = nextByte(kEscapeWaitMs);
      if (final >= 0 && (final < 0x20 || final > 0x7e)) pending_ = final;
    }
    return kKeyNoChar;
  }

  // Reads the rest of ESC [ ...: parameter and intermediate bytes up to the
  // final byte, or until a wait runs out. A byte that can't be part of the
  // sequence ends it and is kept as the next key.
  void readControlSequence() {
    int b = nextByte(kEscapeWaitMs);
    if (b == '[') {
      // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
      b = nextByte(kEscapeWaitMs);
      if (b >= 0 && (b < 0x20 || b > 0x7e)) pending_ = b;
      return;
    }
    while (b >= 0) {
      if (b >= 0x40 && b <= 0x7e) return;  // the final byte: a letter, ~ and a few others
      if (b < 0x20 || b > 0x7e) {
        pending_ = b;
        return;
      }
      b = nextByte(kEscapeWaitMs);
    }
  }

  // The next input byte, waiting at most waitMs (-1: as long as it takes).
  int nextByte(int waitMs) {
    if (pending_ >= 0) {
      const int c = pending_;
      pending_ = -1;
      return c;
    }
    if (waitMs >= 0 && !waitForInput(waitMs)) return kNoByteYet;
    const bool redrawSignals = gStopInstalled || gContinueInstalled || gResizeInstalled;
    if (waitMs < 0 && redrawSignals && !waitForKeyUnlessRedraw()) return kRedraw;
    for (;;) {
      unsigned char c = 0;
      const ssize_t n = ::read(STDIN_FILENO, &c, 1);
      if (n == 1) return c;
      if (n < 0 && errno == EINTR) {
        if (gRedraw) {
          gRedraw = 0;
          return kRedraw;
        }
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // Standard input was left non-blocking by whoever started us.
        if (waitForInput(-1)) continue;
      }
      return kInputEnded;
    }
  }

  // Waits for input, or returns false once the screen must be drawn again
  // (a resize, or a stop and continue), also when that happened while the
  // screen was drawn. Those signals are held back between the look at the
  // flag and the wait, which lets them in atomically, so that none goes
  // unseen.
  static bool waitForKeyUnlessRedraw() {
    sigset_t redraw;
    sigset_t old;
    sigemptyset(&redraw);
    addRedrawSignals(redraw);
    ::sigprocmask(SIG_BLOCK, &redraw, &old);
    int r = 0;
    do {
      if (gRedraw != 0) break;
      pollfd fd{STDIN_FILENO, POLLIN, 0};
      r = ::ppoll(&fd, 1, nullptr, &old);
    } while (r < 0 && errno == EINTR && gRedraw == 0);
    const bool redrawn = gRedraw != 0;
    gRedraw = 0;
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    return !redrawn;
  }

  // Whether input (or its end) is there within waitMs (-1: no limit).
  static bool waitForInput(int waitMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
      int left = -1;
      if (waitMs >= 0) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        left = ms > 0 ? static_cast<int>(ms) : 0;
      }
      pollfd fd{STDIN_FILENO, POLLIN, 0};
      const int r = ::poll(&fd, 1, left);
      if (r > 0) return true;
      if (r == 0) return false;
      if (errno != EINTR) return true;  // let the read report it
    }
  }

  const bool inTerminal_;
  const bool outTerminal_;
  int pending_ = -1;  // a byte read ahead that is the next key
};

}  // namespace

std::unique_ptr<Console> makeHostConsole() {
  return std::make_unique<HostConsole>();
}

}  // namespace tessix
