#pragma once
// A tool's command run in the tests' own process, as RunProgram runs its program: in `folder`,
// with its output and error in the files RunProgram leaves there (process-stdout,
// process-stderr), without the ULTRASND and TROMBULATO_RATE_CONVERTER of the tests' environment,
// and with the variables given (NAME=VALUE) set meanwhile. The command's behaviour is then
// checked without a process; what only a process shows (signals, exit codes, terminals, the
// socket) stays with RunProgram.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/tool_process.h"
#include "tools/common/tool_streams.h"

namespace trombulato::testing {

// Sets variables for its lifetime, then puts back what was there.
class EnvironmentFor {
 public:
  explicit EnvironmentFor(const std::vector<std::string>& settings) {
    for (const char* name : {"ULTRASND", "TROMBULATO_RATE_CONVERTER"}) Set(name, std::nullopt);
    for (const std::string& s : settings) {
      const size_t equals = s.find('=');
      if (equals == std::string::npos) {
        Set(s, std::nullopt);
      } else {
        Set(s.substr(0, equals), s.substr(equals + 1));
      }
    }
  }
  ~EnvironmentFor() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }
  EnvironmentFor(const EnvironmentFor&) = delete;
  EnvironmentFor& operator=(const EnvironmentFor&) = delete;

 private:
  void Set(const std::string& name, const std::optional<std::string>& value) {
    const char* before = std::getenv(name.c_str());
    saved_.emplace_back(name,
                        before != nullptr ? std::optional<std::string>(before) : std::nullopt);
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// `command` is a tool's (argc, argv, streams) entry, such as render::RenderCommand.
template <typename Command>
ProcessOutcome RunInProcess(Command command, const char* program,
                            const std::vector<std::string>& args, const fs::path& folder,
                            const std::vector<std::string>& env = {}) {
  const fs::path outPath = folder / "process-stdout";
  const fs::path errPath = folder / "process-stderr";
  ProcessOutcome o;
  {
    EnvironmentFor environment(env);
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    std::FILE* out = std::fopen(outPath.c_str(), "w");
    std::FILE* err = std::fopen(errPath.c_str(), "w");
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    o.status =
        command(static_cast<int>(words.size()), argv.data(), tools::ToolStreams{program, out, err});
    std::fclose(out);
    std::fclose(err);
    fs::current_path(before);
  }
  o.out = ReadText(outPath);
  o.err = ReadText(errPath);
  return o;
}

}  // namespace trombulato::testing
