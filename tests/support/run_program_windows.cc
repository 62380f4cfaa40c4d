/*
 * Runs a child process with its standard streams on three pipes and gives back what it printed and
 * how it ended. The public run functions build an argument list and hand it to spawnAndWait, which
 * quotes it into one command line and starts the process. One thread then feeds the input and two
 * collect the output while the caller waits for the end or the timeout. The threads write into the
 * local result by reference, so they are joined before it is returned.
 */
#include "support/run_program.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <thread>

#include "platform/wide_text_windows.h"

namespace tessix::test {

namespace {

// Quotes one argument so that the C library's command-line parser (and
// CommandLineToArgvW) gives it back unchanged.
std::wstring quoteArgument(const std::wstring& arg) {
  // An empty argument must be quoted too: as "" it stays an argument, while unquoted it would
  // vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

// Reads until ReadFile fails, which it does once the last write end is closed and the pipe is
// drained, or until a read yields no bytes.
std::string readAll(HANDLE handle) {
  std::string text;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(handle, buf, sizeof buf, &got, nullptr) != 0 && got > 0) text.append(buf, got);
  return text;
}

// A pipe whose child end is inherited and whose parent end is not.
bool makePipe(HANDLE& childEnd, HANDLE& parentEnd, bool childReads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (CreatePipe(&readEnd, &writeEnd, &inherit, 0) == 0) return false;
  childEnd = childReads ? readEnd : writeEnd;
  parentEnd = childReads ? writeEnd : readEnd;
  // CreatePipe made both ends inheritable. If the child also held the write end of its own input,
  // it would never see the end of that input.
  SetHandleInformation(parentEnd, HANDLE_FLAG_INHERIT, 0);
  return true;
}

ProgramResult spawnAndWait(const std::wstring& application, const std::vector<std::string>& argv,
                           const ProgramRun& run) {
  ProgramResult result;
  std::wstring commandLine;
  for (const std::string& arg : argv) {
    if (!commandLine.empty()) commandLine += L' ';
    commandLine += quoteArgument(win::toWide(arg));
  }
  HANDLE childIn, parentIn, childOut, parentOut, childErr, parentErr;
  if (!makePipe(childIn, parentIn, true) || !makePipe(childOut, parentOut, false) ||
      !makePipe(childErr, parentErr, false)) {
    return result;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = childIn;
  startup.hStdOutput = childOut;
  startup.hStdError = childErr;
  PROCESS_INFORMATION process{};
  const std::wstring cwd = win::toWide(run.cwd);
  // CreateProcessW may write into the command line, hence the mutable data(). With a null
  // application, Windows takes the program from the first argument and searches for it.
  const BOOL started = CreateProcessW(application.empty() ? nullptr : application.c_str(),
                                      commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      cwd.empty() ? nullptr : cwd.c_str(), &startup, &process);
  // These copies must go, or the write ends stay open here and the readers wait forever.
  CloseHandle(childIn);
  CloseHandle(childOut);
  CloseHandle(childErr);
  if (started == 0) {
    for (HANDLE h : {parentIn, parentOut, parentErr}) CloseHandle(h);
    return result;
  }
  CloseHandle(process.hThread);

  std::thread feeder([&] {
    size_t written = 0;
    while (written < run.input.size()) {
      DWORD n = 0;
      // The cap also makes the size fit a DWORD: 150000 bytes go as 65536, 65536 and 18928.
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(run.input.size() - written, 65536));
      if (WriteFile(parentIn, run.input.data() + written, chunk, &n, nullptr) == 0) break;
      written += n;
    }
    // Closing the write end is what tells the child that its input is over.
    CloseHandle(parentIn);
  });
  std::thread outReader([&] { result.out = readAll(parentOut); });
  std::thread errReader([&] { result.err = readAll(parentErr); });

  const DWORD waitMs = static_cast<DWORD>(run.timeoutSeconds * 1000);
  if (WaitForSingleObject(process.hProcess, waitMs) != WAIT_OBJECT_0) {
    result.timedOut = true;
    TerminateProcess(process.hProcess, 1);
    // TerminateProcess returns before the process is gone, so wait for the real end.
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  // The child's ends are gone with it: the readers see the end of the
  // pipes, and a feeder still writing sees a broken pipe.
  outReader.join();
  errReader.join();
  feeder.join();
  CloseHandle(parentOut);
  CloseHandle(parentErr);

  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  // After a timeout the code is the 1 passed to TerminateProcess, so it is not reported.
  if (!result.timedOut) {
    // Codes from 0xC0000000 up are exceptions (a crash), not an exit status.
    if (code >= 0xC0000000U) {
      // An access violation, 0xC0000005, becomes 0x40000005: clearing the top bit keeps the number
      // positive in an int.
      result.termSignal = static_cast<int>(code & 0x7FFFFFFFU);
    } else {
      result.exitStatus = static_cast<int>(code);
    }
  }
  return result;
}

// The folder of the running test program, which holds tessix.exe too.
std::wstring ownFolder() {
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // On failure n is 0, the path becomes empty, and the folder falls back to ".".
  path.resize(n);
  const size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring(L".") : path.substr(0, cut);
}

}  // namespace

std::string tessixPath() {
  return win::toUtf8(ownFolder() + L"\\tessix.exe");
}

// The file to run is passed apart from argv, so run.argv0 changes the name the program sees and
// not which file starts.
ProgramResult runTessix(const ProgramRun& run) {
  std::vector<std::string> argv{run.argv0.empty() ? tessixPath() : run.argv0};
  argv.insert(argv.end(), run.args.begin(), run.args.end());
  return spawnAndWait(win::toWide(tessixPath()), argv, run);
}

ProgramResult runProgram(const std::string& program, const ProgramRun& run) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), run.args.begin(), run.args.end());
  return spawnAndWait(L"", argv, run);
}

}  // namespace tessix::test
