// trombulato-ctl's command in process: how its words make a request (a table), and what it says
// and returns when there is no socket to ask. Its exchanges with a socket are in
// ctl_threads_test.cpp; with a real run, as processes, in run_test.cpp.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/in_process.h"
#include "tests/tools/tool_process.h"
#include "tools/ctl/ctl_command.h"
#include "tools/ctl/ctl_options.h"

namespace trombulato {
namespace {

using testing::ProcessOutcome;
using testing::TempFolder;

struct WordsCase {
  std::vector<std::string> words;
  const char* request;  // nullptr: refused, with `text` in the reason
  const char* text;     // the reason, or the socket asked ("" the environment's)
  bool json = false;
  tools::Verbosity verbosity = tools::Verbosity::kNormal;
};

TEST(CtlWords, MakeOneRequestLineOrAReason) {
  const WordsCase cases[] = {
      {{"status"}, "status", ""},
      // The request's words may look like options once it has begun, and are joined by spaces.
      {{"gain", "-6"}, "gain -6", ""},
      {{"effect", "2", "40", "15"}, "effect 2 40 15", ""},
      {{"--socket", "/s", "pause"}, "pause", "/s"},
      {{"--socket=/s p", "resume"}, "resume", "/s p"},
      {{"--json", "status"}, "status", "", true},
      {{"status", "--json"}, "status", "", true},
      // After "--" every word is the request's.
      {{"--", "--json"}, "--json", ""},
      {{"-q", "stop"}, "stop", "", false, tools::Verbosity::kQuiet},
      {{"--verbose", "-v", "stop"}, "stop", "", false, tools::Verbosity::kVerbose},
      {{}, nullptr, "no request given"},
      {{"--json"}, nullptr, "no request given"},
      {{"--sock", "x", "status"}, nullptr, "unknown option --sock"},
      {{"--socket"}, nullptr, "--socket needs a value"},
      {{"--socket=", "status"}, nullptr, "--socket needs a value"},
      {{"--json", "effect", "1"}, nullptr, "--json goes with status"},
      {{"pause", "--json"}, nullptr, "--json goes with status"},
      {{"-q", "-v", "status"}, nullptr, "--quiet excludes --verbose"},
      {{"status\nstop"}, nullptr, "a request is one line"},
  };
  for (const WordsCase& c : cases) {
    std::vector<const char*> argv = {"trombulato-ctl"};
    std::string line;
    for (const std::string& w : c.words) {
      argv.push_back(w.c_str());
      line += w + " ";
    }
    SCOPED_TRACE(line);
    ctl::CtlOptions o;
    std::string error;
    const bool ok = ctl::ParseCtlOptions(int(argv.size()), argv.data(), &o, &error);
    if (c.request == nullptr) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, c.text);
      continue;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(o.request, c.request);
    EXPECT_EQ(o.socketPath, c.text);
    EXPECT_EQ(o.json, c.json);
    EXPECT_EQ(o.verbosity, c.verbosity);
  }
}

ProcessOutcome RunCtl(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  TempFolder dir;
  return testing::RunInProcess(ctl::CtlCommand, "trombulato-ctl", args, dir.path, env);
}

// Nothing to ask: said on standard error, nothing on standard output, exit status 2; a usage
// error says where help is.
TEST(CtlCommand, WithoutASocketSaysWhyAndExitsWith2) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* error;
  };
  const Case cases[] = {
      {{"status"},
       {"TROMBULATO_SOCKET"},
       "trombulato-ctl: no control socket: TROMBULATO_SOCKET is "
       "not set (run this under trombulato-run)\n"},
      {{"status"}, {"TROMBULATO_SOCKET="}, "TROMBULATO_SOCKET is not set"},
      {{"status"},
       {"TROMBULATO_SOCKET=/nowhere/control"},
       "trombulato-ctl: cannot reach the control socket /nowhere/control: No such file or "
       "directory\n"},
      {{"--socket", "/" + std::string(120, 'x'), "status"},
       {},
       "the control socket's path is too long: /xxx"},
      {{},
       {"TROMBULATO_SOCKET=/nowhere/control"},
       "trombulato-ctl: no request given\nTry 'trombulato-ctl --help'.\n"},
      {{"--sock", "x", "status"}, {}, "unknown option --sock"},
      {{"--json", "effect", "1"},
       {"TROMBULATO_SOCKET=/nowhere/control"},
       "--json goes with status"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const ProcessOutcome o = RunCtl(c.args, c.env);
    EXPECT_EQ(o.status, ctl::kExitNoSocket);
    EXPECT_NE(o.err.find(c.error), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
}

// --help and --version answer before anything else is read, on standard output.
TEST(CtlCommand, HelpAndVersion) {
  const ProcessOutcome help = RunCtl({"--json", "--help", "--bogus"}, {"TROMBULATO_SOCKET"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: trombulato-ctl [--socket PATH]")) << help.out;
  EXPECT_NE(help.out.find("\nExit status:\n"), std::string::npos);
  EXPECT_EQ(help.err, "");
  const ProcessOutcome version = RunCtl({"--version"}, {});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("trombulato-ctl ") + tools::ToolVersion() + "\n");
}

}  // namespace
}  // namespace trombulato
