/*
 * Finds out by trying which signals can be blocked, then lists those whose state in a mask is not
 * the one isFaultSignal calls for.
 */
#include "support/held_signals.h"

#include <cstring>

namespace tessix::test {

bool isFaultSignal(int sig) {
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) {
    if (sig == fault) return true;
  }
  return false;
}

sigset_t blockableSignals() {
  sigset_t all;
  sigset_t before;
  sigset_t blocked;
  sigfillset(&all);
  // Blocking everything silently leaves out signals such as SIGKILL. The next call puts the old
  // mask back and reports the one that really was in force.
  sigprocmask(SIG_BLOCK, &all, &before);
  sigprocmask(SIG_SETMASK, &before, &blocked);  // what the block took hold of
  return blocked;
}

std::string wronglyHeldSignals(const sigset_t& mask) {
  const sigset_t blockable = blockableSignals();
  std::string wrong;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&blockable, sig) != 1) continue;
    const bool held = sigismember(&mask, sig) == 1;
    // Right when a fault signal is open or another one is held.
    if (held == !isFaultSignal(sig)) continue;
    const char* name = sigabbrev_np(sig);
    if (!wrong.empty()) wrong += ", ";
    wrong += sig >= SIGRTMIN   ? "SIGRTMIN+" + std::to_string(sig - SIGRTMIN)
             : name != nullptr ? "SIG" + std::string(name)
                               : "signal " + std::to_string(sig);
    wrong += held ? " held" : " open";
  }
  return wrong;
}

std::string wronglyHeldSignalsNow() {
  sigset_t now;
  // With a null set the mask is just read, and SIG_BLOCK has no effect.
  sigprocmask(SIG_BLOCK, nullptr, &now);
  return wronglyHeldSignals(now);
}

}  // namespace tessix::test
