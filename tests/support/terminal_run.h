#pragma once
// A built program on the slave side of a fresh pseudo-terminal, as the session leader with it as
// its controlling terminal, so that Ctrl-C typed on the master reaches it (and its children) as
// the terminal's own SIGINT. The test reads what it draws, types keys and sends signals.

#include <sys/types.h>
#include <termios.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace trombulato::testing {

class TerminalRun {
 public:
  // `env` beyond TERM=xterm and PATH; SDL's dummy sound driver unless it names another.
  TerminalRun(const std::string& program, const std::filesystem::path& folder,
              const std::vector<std::string>& args,
              std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy"});
  ~TerminalRun();
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  bool started() const { return pid_ > 0 && slave_ >= 0; }
  pid_t pid() const { return pid_; }
  void Signal(int signal) const;

  // Reads what the program wrote until `pattern` matches the text received after `from` (an
  // offset in output()), or the patience (20 s) runs out.
  bool WaitFor(const std::regex& pattern, size_t from = 0);
  // The same for a plain piece of text anywhere in the output.
  bool WaitFor(const std::string& text);
  // Whether all the keys went to the terminal.
  bool Type(const std::string& keys);
  // Closes the master side, as a terminal window closed or a connection lost does: the system
  // hangs the terminal up. Nothing more is read or typed after it.
  void HangUp();
  // Waits for the end of the process: its exit status (128 + the signal's number when a signal
  // ended it), or -1 when it did not end within the patience.
  int Wait();
  // After Wait: whether a signal ended the process (rather than its own exit with 128 + N).
  bool endedBySignal() const { return endedBySignal_; }

  // The terminal's local modes (echo, canonical input) as the program left or set them.
  tcflag_t LocalModes() const;
  const std::string& output() const { return output_; }

 private:
  // One read of whatever is waiting (up to `timeoutMs`): the bytes read, 0 when nothing came,
  // -1 once nothing more can come.
  long Drain(int timeoutMs);

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  bool endedBySignal_ = false;
  std::string output_;
};

}  // namespace trombulato::testing
