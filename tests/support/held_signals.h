// What a signal mask holds, against what an image's write into the archive
// must hold: every signal that this process can block, but the ones a fault
// in the program raises.
#pragma once

#include <signal.h>

#include <string>

namespace tessix::test {

// The signals a fault raises, which a write never holds back.
bool isFaultSignal(int sig);

// The signals that can be blocked here (the C library and tools such as
// Valgrind keep a few for themselves).
sigset_t blockableSignals();

// The signals the mask gets wrong for a write into the archive, as
// "SIGUSR1 open, SIGSEGV held, ..."; empty when it is right.
std::string wronglyHeldSignals(const sigset_t& mask);

// The same for the mask in force now.
std::string wronglyHeldSignalsNow();

}  // namespace tessix::test
