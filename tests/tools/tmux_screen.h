#pragma once
// A program on a terminal that tests can read as a person sees it: tmux runs it in a detached
// session of a given size on a server of its own (a socket in the test's folder), capture-pane
// gives the screen's lines, send-keys types and resize-window changes the size. After the program
// the shell prints "EXIT=<status>" and waits, so that the screen and the status can be read.

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/tool_process.h"

namespace trombulato::testing {

class TmuxScreen {
 public:
  // How long a wait looks at the screen: generous, for a loaded machine.
  static constexpr std::chrono::seconds kPatience{20};

  // `command` runs in `folder` with SDL's dummy sound driver (unless `env` names another).
  TmuxScreen(const fs::path& folder, int width, int height, const std::vector<std::string>& command,
             const std::vector<std::string>& env = {})
      : folder_(folder),
        socket_((folder / ("tmux-" + std::to_string(NextServer()) + ".sock")).string()) {
    std::string line = "cd " + Quote(folder.string()) + " && env SDL_AUDIODRIVER=dummy";
    for (const std::string& e : env) line += " " + Quote(e);
    for (const std::string& word : command) line += " " + Quote(word);
    line += "; echo EXIT=$?; sleep 600";
    started_ = Tmux({"new-session", "-d", "-s", "t", "-x", std::to_string(width), "-y",
                     std::to_string(height), line}) == 0;
  }
  ~TmuxScreen() { Tmux({"kill-server"}); }

  bool started() const { return started_; }

  std::vector<std::string> Capture() {
    const ProcessOutcome o =
        RunProgram("tmux", {"-S", socket_, "capture-pane", "-p", "-t", "t"}, folder_, {"LANG=C"});
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < o.out.size()) {
      const auto end = o.out.find('\n', start);
      lines.push_back(o.out.substr(start, end == std::string::npos ? end : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return lines;
  }

  static std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
  }

  // Captures until the screen matches (or `patience` passes); the last capture in `lines`.
  bool WaitFor(const std::regex& pattern, std::vector<std::string>* lines = nullptr,
               std::chrono::seconds patience = kPatience) {
    return WaitUntil(
        [&](const std::vector<std::string>& shown) {
          return std::regex_search(Joined(shown), pattern);
        },
        lines, patience);
  }

  // Captures until `ready(lines)` holds (or `patience` passes); the last capture in `lines`.
  template <typename Ready>
  bool WaitUntil(Ready ready, std::vector<std::string>* lines = nullptr,
                 std::chrono::seconds patience = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::vector<std::string> last;
    bool found = false;
    while (!found && std::chrono::steady_clock::now() < deadline) {
      last = Capture();
      found = ready(last);
      if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (lines) *lines = last;
    return found;
  }

  void Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", "t"};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
  }

  void Resize(int width, int height) {
    Tmux({"resize-window", "-t", "t", "-x", std::to_string(width), "-y", std::to_string(height)});
  }

  // The program's exit status once the shell has printed it, or -1.
  int ExitStatus() {
    std::vector<std::string> lines;
    if (!WaitFor(std::regex("EXIT=\\d+"), &lines)) return -1;
    std::smatch m;
    const std::string text = Joined(lines);
    std::regex_search(text, m, std::regex("EXIT=(\\d+)"));
    return std::stoi(m[1]);
  }

 private:
  // Each screen has a server of its own: one just killed may still hold its socket while the next
  // screen starts.
  static int NextServer() {
    static int servers = 0;
    return ++servers;
  }

  static std::string Quote(const std::string& word) {
    std::string q = "'";
    for (const char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }

  int Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"-S", socket_, "-f", "/dev/null"});
    return RunProgram("tmux", args, folder_, {"LANG=C"}).status;
  }

  fs::path folder_;
  std::string socket_;
  bool started_ = false;
};

}  // namespace trombulato::testing
