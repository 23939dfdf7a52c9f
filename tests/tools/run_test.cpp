// trombulato-run and trombulato-ctl as processes on SDL's dummy sound driver: the command's exit
// status passed on, the command's arguments and environment, the control socket's place, mode
// and removal, every request and bad request with the effect's port writes in the trace, two
// clients at once, signals passed on with nothing left running.

// GCC 12 under the sanitizers reports std::function members inside <regex> itself as maybe
// uninitialized; nothing of this file is concerned.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/state/tables.h"
#include "launcher/texts.h"
#include "platform/pc.h"
#include "tests/support/card_ports.h"
#include "tests/support/terminal_run.h"
#include "tests/tools/run_fixture.h"
#include "tests/tools/tmux_screen.h"

namespace trombulato {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using Seconds = std::chrono::seconds;

const std::regex kStatusLine(
    R"(ms=(\d+) pos=\d+ row=\d+ speed=\d+( c\d=\d+,\d+,\d+,\d+,\d+){4} order=\d+ line=\d+)");

uint32_t StatusMs(const std::string& line) {
  std::smatch m;
  return std::regex_match(line, m, kStatusLine) ? uint32_t(std::stoul(m[1])) : 0;
}

RunProcess StartRun(const RunFolder& f, const std::vector<std::string>& args,
                    const std::vector<std::string>& extraEnv = {}) {
  return RunProcess(f.dir.path, args, f.Environment(extraEnv));
}

struct StatusCase {
  const char* name;
  std::vector<std::string> command;
  int status;
  const char* error;  // in standard error
};

void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << c.name;
}

class RunStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(RunStatus, IsTheCommandsAndTheSocketGoes) {
  const StatusCase& c = GetParam();
  RunFolder f;
  WriteFile(f.dir.path / "plain", {'e', 'c', 'h', 'o', '\n'});  // not executable
  fs::create_directory(f.dir.path / "folder");
  std::vector<std::string> args = {"song.mod", "--"};
  args.insert(args.end(), c.command.begin(), c.command.end());
  RunProcess run = StartRun(f, args);
  EXPECT_EQ(run.Wait(), c.status) << run.err();
  EXPECT_NE(run.err().find(c.error), std::string::npos) << run.err();
  EXPECT_TRUE(f.LeftInRuntime().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RunStatus,
    ::testing::Values(
        StatusCase{"Zero", {"true"}, 0, ""}, StatusCase{"Three", {"sh", "-c", "exit 3"}, 3, ""},
        StatusCase{"KilledBySignal", {"sh", "-c", "kill -KILL $$"}, 128 + SIGKILL, ""},
        StatusCase{"NotFound",
                   {"no-such-command-here"},
                   127,
                   "trombulato-run: no-such-command-here: command not found"},
        StatusCase{"NotExecutable", {"./plain"}, 126, "trombulato-run: ./plain: permission denied"},
        StatusCase{"AFolder", {"./folder"}, 126, "trombulato-run: ./folder: it is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// The bar: the command asks for the song's state through the socket, fires an effect, and its
// exit status is the run's.
TEST(RunTool, TheCommandReadsTheStatusFiresAnEffectAndItsStatusIsTheRuns) {
  RunFolder f;
  RunProcess run = StartRun(f, {"--effects", "fx", "song.mod", "--", "sh", "-c",
                                "trombulato-ctl status; trombulato-ctl effect 1; exit 3"});
  ASSERT_EQ(run.Wait(), 3) << run.err();
  const std::string out = run.out();
  const std::string status = out.substr(0, out.find('\n'));
  EXPECT_TRUE(std::regex_match(status, kStatusLine)) << out;
  EXPECT_EQ(out.substr(out.find('\n') + 1), "voice 8\n");
  EXPECT_EQ(run.err(), "");
  EXPECT_TRUE(f.LeftInRuntime().empty());
}

// status --json for scripts, with --json before or after the request: the plain reply's fields
// and channels, the row played (order= line=) beside the position read next, and an error reply
// as an object too (exit status 1 as for the plain one).
TEST(RunTool, TheStatusAsJson) {
  RunFolder f;
  RunProcess run = StartRun(
      f, {"--device", "none", "--wait", "300", "song.mod", "--", "sh", "-c",
          "trombulato-ctl pause >/dev/null; trombulato-ctl status; trombulato-ctl status --json; "
          "trombulato-ctl --json status; trombulato-ctl stop >/dev/null; "
          "trombulato-ctl status --json; echo \"status $?\"; trombulato-ctl --json gain 3; "
          "echo \"status $?\""});
  ASSERT_EQ(run.Wait(), 0) << run.err();
  std::vector<std::string> lines;
  std::istringstream in(run.out());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 6u) << run.out();
  // Paused: the plain reply and the objects tell the same moment.
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, kStatusLine)) << lines[0];
  for (const std::string& line : {lines[1], lines[2]}) {
    const nlohmann::json j = nlohmann::json::parse(line);
    std::string plain = "ms=" + std::to_string(j["ms"].get<int>()) +
                        " pos=" + std::to_string(j["pos"].get<int>()) +
                        " row=" + std::to_string(j["row"].get<int>()) +
                        " speed=" + std::to_string(j["speed"].get<int>());
    ASSERT_EQ(j["channels"].size(), 4u) << line;
    for (int c = 0; c < 4; ++c) {
      const nlohmann::json& ch = j["channels"][c];
      EXPECT_EQ(ch["channel"], c);
      plain += " c" + std::to_string(c) + "=";
      for (const char* field : {"period", "volume", "sample", "frequency", "trigger"}) {
        plain +=
            std::to_string(ch[field].get<int>()) + (std::string(field) == "trigger" ? "" : ",");
      }
    }
    plain += " order=" + std::to_string(j["order"].get<int>()) +
             " line=" + std::to_string(j["line"].get<int>());
    EXPECT_EQ(plain, lines[0]);
  }
  // The row played, as --start takes it: the one read just before the position read next.
  const nlohmann::json j = nlohmann::json::parse(lines[1]);
  EXPECT_EQ(j["order"], 0);
  EXPECT_EQ(j["row"].get<int>(), j["line"].get<int>() + 1) << lines[1];
  EXPECT_EQ(nlohmann::json::parse(lines[3]),
            nlohmann::json({{"error", "no music is playing: it was stopped"}}));
  EXPECT_EQ(lines[4], "status 1");
  EXPECT_EQ(lines[5], "status 2");
  EXPECT_NE(run.err().find("trombulato-ctl: --json goes with status"), std::string::npos)
      << run.err();
}

TEST(RunTool, TheCommandGetsItsArgumentsTheEnvironmentAndAPrivateSocket) {
  const std::string script =
      "printf '[%s]' \"$@\"; echo; echo \"$KEPT\"; echo \"$TROMBULATO_SOCKET\"; "
      "stat -c %a \"$(dirname \"$TROMBULATO_SOCKET\")\" \"$TROMBULATO_SOCKET\"";
  RunFolder f;
  const fs::path temporary = f.dir.path / "tmp";
  fs::create_directory(temporary);
  struct Place {
    std::vector<std::string> env;
    fs::path folder;  // where the socket's folder is made
  };
  // In the runtime folder when there is one, else in the temporary folder.
  const Place places[] = {
      {{"KEPT=kept value", "TROMBULATO_SOCKET=/stale"}, f.runtime},
      {{"KEPT=kept value", "XDG_RUNTIME_DIR", "TMPDIR=" + temporary.string()}, temporary},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.folder);
    RunProcess run =
        StartRun(f, {"song.mod", "--", "sh", "-c", script, "sh", "a  b", "", "*"}, place.env);
    ASSERT_EQ(run.Wait(), 0) << run.err();
    std::vector<std::string> lines;
    std::istringstream in(run.out());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u) << run.out();
    EXPECT_EQ(lines[0], "[a  b][][*]");
    EXPECT_EQ(lines[1], "kept value");
    EXPECT_TRUE(lines[2].starts_with(place.folder.string() + "/trombulato-")) << lines[2];
    EXPECT_TRUE(lines[2].ends_with("/control")) << lines[2];
    EXPECT_EQ(lines[3], "700");             // the folder: the user's alone
    EXPECT_TRUE(lines[4].ends_with("00"));  // the socket: no rights for group or others
    EXPECT_FALSE(fs::exists(lines[2]));
    EXPECT_FALSE(fs::exists(fs::path(lines[2]).parent_path()));
  }
}

// Every request and the errors of bad ones, answered in order to one command; the effects' port
// writes are in the trace as PlayEffect makes them.
TEST(RunTool, EachRequestIsAnsweredAndBadOnesGetErrors) {
  RunFolder f;
  {
    std::ofstream script(f.dir.path / "ask.sh");
    script << "ask() { reply=$(trombulato-ctl \"$@\"); echo \"$?|$reply\" >> replies; }\n"
              "long=$(head -c 257 /dev/zero | tr '\\0' x)\n"
              "ask status\n"
              "ask effect 1\n"
              "ask effect 2 30 0\n"
              "ask effect 3\n"
              "ask effect 0\n"
              "ask effect 1 64\n"
              "ask effect 1 10 16\n"
              "ask effect one\n"
              "ask effect\n"
              "ask gain -6.5\n"
              "ask gain 41\n"
              "ask gain loud\n"
              "ask status now\n"
              "ask Status\n"
              "ask \"$long\"\n"
              "ask \"${long#x}\"\n"
              "ask pause\n"
              "ask status\n"
              "sleep 0.3\n"
              "ask status\n"
              "ask resume\n"
              "sleep 0.3\n"
              "ask status\n"
              "ask stop\n"
              "ask status\n"
              "ask effect 1\n";
  }
  RunProcess run = StartRun(f, {"--wait", "200", "--effects", "fx", "--trace", "trace.txt",
                                "song.mod", "--", "sh", "ask.sh"});
  ASSERT_EQ(run.Wait(), 0) << run.err();
  const std::vector<std::string> replies = ReadLines(f.dir.path / "replies");
  struct Expected {
    const char* reply;  // a regular expression
  };
  const std::string status =
      R"(0\|ms=\d+ pos=\d+ row=\d+ speed=\d+( c\d=\d+,\d+,\d+,\d+,\d+){4} order=\d+ line=\d+)";
  const std::vector<std::string> expected = {
      status,
      "0\\|voice 8",
      "0\\|voice 9",
      "1\\|error effect 3: there are 2 effects",
      "1\\|error effect takes a number from 1 on, not \"0\"",
      "1\\|error the volume is 0 to 63, not \"64\"",
      "1\\|error the pan is 0 \\(left\\) to 15 \\(right\\), not \"16\"",
      "1\\|error effect takes a number from 1 on, not \"one\"",
      "1\\|error effect takes N \\[VOLUME \\[PAN\\]\\]",
      "0\\|gain -6.5 dB",
      "1\\|error gain takes decibels from -60 to 40, not \"41\"",
      "1\\|error gain takes decibels from -60 to 40, not \"loud\"",
      "1\\|error status takes nothing more, not \"now\"",
      "1\\|error unknown request \"Status\"; the requests are .*",
      "1\\|error the line is longer than 256 bytes",
      "1\\|error unknown request \"x{256}\"; .*",
      "0\\|paused",
      status,
      status,
      "0\\|resumed",
      status,
      "0\\|stopped",
      "1\\|error no music is playing: it was stopped",
      "0\\|voice 10",
  };
  ASSERT_EQ(replies.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(std::regex_match(replies[i], std::regex(expected[i])))
        << "reply " << i << ": " << replies[i];
  }
  auto ms = [&](size_t i) { return StatusMs(replies[i].substr(2)); };
  EXPECT_GE(ms(0), 200u);           // the music played alone for the wait first
  EXPECT_EQ(ms(17), ms(18));        // paused: the machine's clock stood still
  EXPECT_GE(ms(20), ms(18) + 200);  // and runs on after resume

  // PlayEffect's writes for the two effects: frequency (rate / 30), pan and volume, each after
  // its voice and register selection.
  std::vector<std::string> writes;
  for (const std::string& line : ReadLines(f.dir.path / "trace.txt")) {
    writes.push_back(line.substr(line.find(' ') + 1));
  }
  auto Sequence = [](unsigned voice, unsigned frequency, unsigned pan, unsigned volume) {
    char text[9][32];
    using namespace card_ports;
    std::snprintf(text[0], 32, "w8 0x%03x 0x%02x", kVoiceSel, voice);
    std::snprintf(text[1], 32, "w8 0x%03x 0x01", kRegSel);
    std::snprintf(text[2], 32, "w16 0x%03x 0x%04x", kData, frequency);
    std::snprintf(text[3], 32, "w8 0x%03x 0x%02x", kVoiceSel, voice);
    std::snprintf(text[4], 32, "w8 0x%03x 0x0c", kRegSel);
    std::snprintf(text[5], 32, "w8 0x%03x 0x%02x", kDataHigh, pan);
    std::snprintf(text[6], 32, "w8 0x%03x 0x%02x", kVoiceSel, voice);
    std::snprintf(text[7], 32, "w8 0x%03x 0x09", kRegSel);
    std::snprintf(text[8], 32, "w16 0x%03x 0x%04x", kData, unsigned{volumeTable[volume]});
    return std::vector<std::string>(std::begin(text), std::end(text));
  };
  for (const auto& [voice, rate, pan, volume] :
       {std::tuple{8u, kBeepRate, 7u, 63u}, std::tuple{9u, kBoomRate, 0u, 30u},
        std::tuple{10u, kBeepRate, 7u, 63u}}) {
    const std::vector<std::string> sequence = Sequence(voice, unsigned(rate) / 30, pan, volume);
    EXPECT_NE(std::search(writes.begin(), writes.end(), sequence.begin(), sequence.end()),
              writes.end())
        << "voice " << voice;
  }
  EXPECT_TRUE(f.LeftInRuntime().empty());
}

// A client of the socket, held by the test.
class Client {
 public:
  explicit Client(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { close(fd_); }
  bool connected() const { return connected_; }
  void Send(const std::string& text) {
    ASSERT_EQ(send(fd_, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
  }
  // The next line ("" when none comes within 20 s, or at the end).
  std::string Line() {
    for (;;) {
      if (const size_t eol = got_.find('\n'); eol != std::string::npos) {
        std::string line = got_.substr(0, eol);
        got_.erase(0, eol + 1);
        return line;
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20000) <= 0) return "";
      char piece[512];
      const ssize_t n = recv(fd_, piece, sizeof piece, 0);
      if (n <= 0) return "";
      got_.append(piece, size_t(n));
    }
  }
  // True when the other end has closed.
  bool AtEnd() {
    pollfd p{fd_, POLLIN, 0};
    char byte;
    return poll(&p, 1, 20000) == 1 && recv(fd_, &byte, 1, 0) == 0;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string got_;
};

class RunSignals : public ::testing::TestWithParam<int> {};

// Two clients at once, each served in turn with its lines in order; then a signal to the run goes
// on to the command, which ends by it, and nothing of the run is left.
TEST_P(RunSignals, TwoClientsAreServedAndASignalGoesOnToTheCommand) {
  const int signal = GetParam();
  RunFolder f;
  RunProcess run = StartRun(
      f,
      {"song.mod", "--", "sh", "-c",
       "echo $$ > pid; trap 'echo \"$SIGNAL_NAME\" > caught; exit 7' INT TERM HUP QUIT USR1; "
       "echo \"$TROMBULATO_SOCKET\" > socket; while :; do sleep 0.02; done"},
      {"SIGNAL_NAME=" + std::string(sigabbrev_np(signal))});
  const std::string path = AwaitLine(f.dir.path / "socket");
  const pid_t command = std::stoi(AwaitLine(f.dir.path / "pid"));
  ASSERT_FALSE(path.empty());

  Client a(path);
  Client b(path);
  ASSERT_TRUE(a.connected() && b.connected());
  a.Send("sta");  // a line begun and left open does not hold up the other client
  b.Send("status\n");
  EXPECT_TRUE(std::regex_match(b.Line(), kStatusLine));
  a.Send("tus\r\npause\nresume\n");
  EXPECT_TRUE(std::regex_match(a.Line(), kStatusLine));
  EXPECT_EQ(a.Line(), "paused");
  EXPECT_EQ(a.Line(), "resumed");
  // A long line, whole or in pieces, is one error; the next line is read as usual.
  b.Send(std::string(300, 'x') + "\nstatus\n");
  a.Send(std::string(200, 'y'));
  a.Send(std::string(200, 'y'));
  a.Send("\nbogus\n");
  EXPECT_EQ(b.Line(), "error the line is longer than 256 bytes");
  EXPECT_TRUE(std::regex_match(b.Line(), kStatusLine));
  EXPECT_EQ(a.Line(), "error the line is longer than 256 bytes");
  EXPECT_TRUE(a.Line().starts_with("error unknown request \"bogus\""));

  ASSERT_EQ(kill(run.pid(), signal), 0);
  EXPECT_EQ(run.Wait(), 7) << run.err();  // the command's own exit, after its trap
  EXPECT_EQ(AwaitLine(f.dir.path / "caught"), sigabbrev_np(signal));
  EXPECT_EQ(kill(command, 0), -1);  // waited for: not even a zombie is left
  EXPECT_TRUE(a.AtEnd());
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(f.LeftInRuntime().empty());
}

// SIGUSR1 stands for the signals the run has no use of its own for: passed on, never its death.
INSTANTIATE_TEST_SUITE_P(Signals, RunSignals,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// Killed outright, the run cannot pass anything on: the system kills the command with it. The
// socket's folder stays behind, and the next run sweeps it away.
TEST(RunTool, TheCommandDoesNotOutliveARunKilledOutrightAndTheNextRunSweepsItsFolder) {
  // Orphans come to this process, so that the command's end can be waited for here.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  RunFolder f;
  RunProcess run = StartRun(f, {"song.mod", "--", "sh", "-c", "echo $$ > pid; exec sleep 60"});
  const std::string pid = AwaitLine(f.dir.path / "pid");
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(kill(run.pid(), SIGKILL), 0);
  EXPECT_EQ(run.Wait(), 128 + SIGKILL);
  const pid_t command = std::stoi(pid);
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + Seconds(20);
  pid_t got = 0;
  while (got == 0 && std::chrono::steady_clock::now() < end) {
    got = waitpid(command, &status, WNOHANG);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(got, command);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  EXPECT_EQ(f.LeftInRuntime().size(), 1u);
  fs::create_directory(f.runtime / "trombulato-kept01");  // no socket in it: not a run's to sweep
  RunProcess next = StartRun(f, {"song.mod", "--", "true"});
  EXPECT_EQ(next.Wait(), 0) << next.err();
  EXPECT_EQ(f.LeftInRuntime(), std::vector<std::string>{"trombulato-kept01"});
}

// Under a shell with job control the command is the run's job: Ctrl-Z stops both (the shell says
// so), fg lets both go on with the terminal the command's again, and what is typed reaches it.
TEST(RunTool, CtrlZAndFgUnderAShellStopTheCommandWithTheRunAndLetBothGoOn) {
  RunFolder f;
  {
    std::ofstream rc(f.dir.path / "rc");
    rc << "PS1='$ '\n";
  }
  TmuxScreen shell(
      f.dir.path, 100, 30, {"bash", "--noprofile", "--rcfile", "rc", "-i"},
      {"TERM=xterm", "HOME=" + f.dir.path.string(), "XDG_RUNTIME_DIR=" + f.runtime.string()});
  ASSERT_TRUE(shell.started());
  std::vector<std::string> lines;
  ASSERT_TRUE(shell.WaitFor(std::regex(R"((^|\n)\$\n)"), &lines)) << TmuxScreen::Joined(lines);
  shell.Keys({kRunProgram + " --device none song.mod -- sh -c 'echo ready; read w; echo got $w'",
              "Enter"});
  ASSERT_TRUE(shell.WaitFor(std::regex("\nready\n"), &lines)) << TmuxScreen::Joined(lines);
  shell.Keys({"C-z"});
  ASSERT_TRUE(shell.WaitFor(std::regex(R"(Stopped(.|\n)*\n\$ ?\n)"), &lines))
      << TmuxScreen::Joined(lines);
  shell.Keys({"fg", "Enter"});
  shell.Keys({"hello", "Enter"});
  ASSERT_TRUE(shell.WaitFor(std::regex("\ngot hello\n"), &lines)) << TmuxScreen::Joined(lines);
  shell.Keys({"echo status=$?", "Enter"});
  EXPECT_TRUE(shell.WaitFor(std::regex("\nstatus=0\n"), &lines)) << TmuxScreen::Joined(lines);
  EXPECT_TRUE(f.LeftInRuntime().empty());
}

// On a terminal, Ctrl-C reaches the whole foreground group: the command ends by it once, the run
// with it, and the terminal's modes that the command changed are put back.
TEST(RunTool, CtrlCOnTheTerminalEndsTheCommandAndTheTerminalIsPutBack) {
  RunFolder f;
  testing::TerminalRun p(
      kRunProgram, f.dir.path,
      {"song.mod", "--", "sh", "-c", "stty -echo -icanon; echo ready; exec sleep 30"},
      f.Environment());
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.WaitFor("ready")) << p.output();
  EXPECT_EQ(p.LocalModes() & (ECHO | ICANON), 0u);
  ASSERT_TRUE(p.Type("\x03"));
  EXPECT_EQ(p.Wait(), 128 + SIGINT);
  EXPECT_FALSE(p.endedBySignal());
  EXPECT_EQ(p.LocalModes() & (ECHO | ICANON), tcflag_t{ECHO | ICANON});
  EXPECT_TRUE(f.LeftInRuntime().empty());
}

TEST(RunTool, AModuleThatDoesNotLoadIsAnErrorUnlessQuietFail) {
  RunFolder f;
  const std::vector<std::string> command = {"--", "sh", "-c",
                                            "touch ran; trombulato-ctl status; exit 5"};
  std::vector<std::string> loud = {"missing.mod"};
  loud.insert(loud.end(), command.begin(), command.end());
  RunProcess refused = StartRun(f, loud);
  EXPECT_EQ(refused.Wait(), 1);
  EXPECT_EQ(refused.err(), "trombulato-run: cannot open missing.mod: no such file\n");
  EXPECT_FALSE(fs::exists(f.dir.path / "ran"));

  std::vector<std::string> quiet = {"--quiet-fail", "missing.mod"};
  quiet.insert(quiet.end(), command.begin(), command.end());
  RunProcess silent = StartRun(f, quiet);
  EXPECT_EQ(silent.Wait(), 5);
  EXPECT_EQ(silent.err(), "");
  EXPECT_EQ(silent.out(), "error no music is playing: no module is loaded\n");
  EXPECT_TRUE(fs::exists(f.dir.path / "ran"));
}

// An effects "folder" that is a file is refused with what is wrong with it, before the command.
TEST(RunTool, EffectsThatAreNoFolderSayWhy) {
  RunFolder f;
  WriteFile(f.dir.path / "sounds.wav", std::vector<uint8_t>{1, 2, 3});
  RunProcess refused = StartRun(f, {"--effects", "sounds.wav", "song.mod", "--", "touch", "ran"});
  EXPECT_EQ(refused.Wait(), 1);
  EXPECT_NE(refused.err().find("--effects sounds.wav: not a folder"), std::string::npos)
      << refused.err();
  EXPECT_FALSE(fs::exists(f.dir.path / "ran"));
}

// A command line the runner cannot take runs no command.
TEST(RunTool, AUsageErrorRunsNoCommand) {
  RunFolder f;
  for (const std::vector<std::string>& options : {std::vector<std::string>{"--ultrasnd", "banana"},
                                                  {"--ultrasnd", "0x270"},
                                                  {"--wait", "soon"}}) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"song.mod", "--", "touch", "ran"});
    RunProcess run = StartRun(f, args);
    EXPECT_EQ(run.Wait(), 2) << options[1];
    EXPECT_NE(run.err().find(options[0] + ": "), std::string::npos) << run.err();
    EXPECT_FALSE(fs::exists(f.dir.path / "ran"));
  }
}

TEST(RunTool, NothingIsPrintedButTheBannerWhenAsked) {
  RunFolder f;
  RunProcess plain = StartRun(f, {"song.mod", "--", "true"});
  EXPECT_EQ(plain.Wait(), 0);
  EXPECT_EQ(plain.out(), "");  // no banner, no screen clearing
  RunProcess banner = StartRun(f, {"--banner", "song.mod", "--", "true"});
  EXPECT_EQ(banner.Wait(), 0);
  EXPECT_EQ(banner.out(), std::string(kBanner.view()) + "\n");  // the launcher's own
}

// --repeat 0: one pass of 1.28 seconds, then the music stops and the command goes on.
TEST(RunTool, RepeatStopsTheMusicAfterItsPassesAndTheCommandGoesOn) {
  RunFolder f;
  RunProcess run = StartRun(f, {"--repeat", "0", "--device", "none", "song.mod", "--", "sh", "-c",
                                "trombulato-ctl status; sleep 2.5; trombulato-ctl status; exit 4"});
  EXPECT_EQ(run.Wait(), 4) << run.err();
  const std::string out = run.out();
  EXPECT_TRUE(std::regex_match(out.substr(0, out.find('\n')), kStatusLine)) << out;
  EXPECT_EQ(out.substr(out.find('\n') + 1),
            "error no music is playing: the song has played its passes\n");
}

}  // namespace
}  // namespace trombulato
