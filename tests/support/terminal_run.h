// Runs the built tessix on a pseudo-terminal of its own, as a user at a
// terminal would, so that tests can type keys, send signals and read the
// terminal's modes while it runs and after it ends. Every wait is bounded
// (and scaled when tessix runs under a wrapper such as Valgrind); a program
// still running when the TerminalRun ends is killed.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_program.h"

namespace tessix::test {

// The end of the menu's key line: each screen tessix draws shows it once.
inline constexpr const char* kKeysLine = "ESC>Quit";
// Seconds any one step at the terminal may take.
inline constexpr double kWait = 10;

class TerminalRun {
 public:
  // How tessix stands to its terminal.
  enum class Start {
    SessionLeader,  // tessix leads the terminal's session itself
    // tessix runs as a shell runs a job: in a process group of its own, the
    // terminal's foreground group, under a session leader that waits for it
    // and then ends as it ended. Only so does job control (SIGTSTP) apply.
    ShellJob,
  };

  // Starts tessix (or another program, given by path) with the arguments in
  // cwd, its standard input, output and error all on the new terminal, which
  // is its controlling terminal.
  TerminalRun(const std::vector<std::string>& args, const std::string& cwd,
              const std::string& program = {})
      : TerminalRun(args, cwd, Start::SessionLeader, program) {}
  TerminalRun(const std::vector<std::string>& args, const std::string& cwd, Start start,
              const std::string& program = {});
  ~TerminalRun();
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  bool started() const { return pid_ > 0 && tessixPid_ > 0; }
  // The process waited for: tessix, or the session leader above its job.
  pid_t pid() const { return pid_; }
  // The tessix process itself (the one to send signals to).
  pid_t tessixPid() const { return tessixPid_; }
  // Whether tessix is stopped (job control), looked up in /proc.
  bool stopped() const;
  // Waits until tessix is stopped (true) or the time runs out.
  bool waitForStop(double timeoutSeconds) const;
  // Waits until tessix sleeps in its wait for a key (true), as /proc tells,
  // or the time runs out. Only then does a signal sent to it find it there.
  bool waitForKeyWait(double timeoutSeconds) const;

  // Types bytes at the terminal.
  void type(std::string_view bytes);
  // Gives the terminal a new size, as a user resizing the window does (the
  // terminal tells its foreground group with SIGWINCH). The screen functions
  // draw the output from here on at the new size.
  void resize(int columns, int rows);
  // Reads output until `text` has appeared `count` times in all, or the
  // time runs out; returns whether it appeared.
  bool waitFor(std::string_view text, int count, double timeoutSeconds);
  // Reads output until the screen, as a terminal emulator draws everything
  // printed so far, satisfies `shows` (or shows `text`), or the time runs
  // out; returns whether it did. Needs the emulator (haveScreenEmulator).
  bool waitForScreen(const std::function<bool(const std::string& screen)>& shows,
                     double timeoutSeconds);
  bool waitForScreen(std::string_view text, double timeoutSeconds);
  // The screen as the last screen function drew it: one text a row, rows
  // joined with newlines, trailing blanks cut.
  const std::string& lastScreen() const { return screen_; }
  // Draws the screen from everything printed so far.
  const std::string& screen();
  // Reads output for the given time.
  void readFor(double seconds);
  // Waits for the program to end (killing it after the timeout) and reads
  // what it printed up to then.
  ProgramResult wait(double timeoutSeconds);

  // Everything printed so far.
  const std::string& output() const { return out_; }
  // How often text appears in the output.
  int count(std::string_view text) const;
  // The terminal's modes now, and as they were before tessix started.
  termios modes() const;
  const termios& modesBefore() const { return before_; }
  // The terminal's settings as "stty -g" prints them, now and as they were
  // before tessix started.
  std::string sttySettings() const;
  const std::string& sttySettingsBefore() const { return sttyBefore_; }

 private:
  void readAvailable(int waitMs);

  // A size the terminal had from an offset in the output on.
  struct Size {
    size_t from;
    int columns;
    int rows;
  };

  int master_ = -1;
  int slave_ = -1;  // kept open so that the modes can be read after the end
  pid_t pid_ = -1;
  pid_t tessixPid_ = -1;
  bool ended_ = false;
  ProgramResult result_;
  std::string out_;
  termios before_{};
  std::string sttyBefore_;
  std::vector<Size> sizes_{{0, 80, 25}};
  std::string screen_;        // as drawn last
  size_t screenDrawnAt_ = 0;  // output size when it was drawn, plus one; 0: never
};

// Whether two sets of terminal modes are the same in every field that a
// program's key mode changes.
bool sameModes(const termios& a, const termios& b);

// Whether a terminal emulator is there for screenRows (Debian's python3-pyte).
bool haveScreenEmulator();

// The screen of a terminal of TerminalRun's size (80 columns, 25 rows) once
// it has been sent the bytes, as the pyte terminal emulator draws it: one
// text a row, trailing blanks cut. Empty when there is no emulator.
std::vector<std::string> screenRows(std::string_view output);

// The rows joined with newlines, for messages and searching.
std::string screenText(std::string_view output);

}  // namespace tessix::test
