#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/archive_write_guard.h"

namespace tessix {

// Windows has no signal mask: Ctrl+C, Ctrl+Break and the closing of the
// console window reach a console control handler, on a thread of their own.
// While an image is being written the handler holds the event back; the
// guard's end flushes the archive and then ends the process as the event
// would have. Outside a guard the handler ends the process itself, holding
// the lock, so that no guarded write can begin after the event has come.
namespace {

SRWLOCK guardLock = SRWLOCK_INIT;
int guardDepth = 0;   // guards alive, under guardLock
DWORD heldEvent = 0;  // the event held back, plus one; 0 when none
INIT_ONCE handlerInstalled = INIT_ONCE_STATIC_INIT;

// The exit status the system's own handler gives a process ended by the console.
constexpr UINT kControlExitStatus = 0xC000013AU;

BOOL WINAPI onConsoleControl(DWORD event) {
  AcquireSRWLockExclusive(&guardLock);
  if (guardDepth == 0) ExitProcess(kControlExitStatus);
  if (heldEvent == 0) heldEvent = event + 1;
  ReleaseSRWLockExclusive(&guardLock);
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // Closing, log-off and shut-down end the process when the handler
  // returns: wait here for the guard's end, which ends it instead.
  Sleep(INFINITE);
  return TRUE;
}

BOOL CALLBACK installHandler(PINIT_ONCE, PVOID, PVOID*) {
  SetConsoleCtrlHandler(onConsoleControl, TRUE);
  return TRUE;
}

}  // namespace

ArchiveWriteGuard::ArchiveWriteGuard(Stream& archive) : archive_(archive), saved_{} {
  InitOnceExecuteOnce(&handlerInstalled, installHandler, nullptr, nullptr);
  AcquireSRWLockExclusive(&guardLock);
  ++guardDepth;
  ReleaseSRWLockExclusive(&guardLock);
}

ArchiveWriteGuard::~ArchiveWriteGuard() {
  // The image's bytes go to the file before a held-back event can end us.
  archive_.flush();
  AcquireSRWLockExclusive(&guardLock);
  --guardDepth;
  if (guardDepth == 0 && heldEvent != 0) ExitProcess(kControlExitStatus);
  ReleaseSRWLockExclusive(&guardLock);
}

}  // namespace tessix
