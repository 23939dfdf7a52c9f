#pragma once
// Where a tool's words go, and the exit statuses every tool shares. A program's main gives its
// standard output and error; a test in the same process gives files of its own, so that what a
// tool says is checked without starting it as a process.

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace trombulato::tools {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// How much a tool says beside its errors (-q, -v): the same in every tool.
enum class Verbosity {
  kQuiet,    // errors only
  kNormal,   // errors, warnings and the lines that follow the work
  kVerbose,  // and the details of what is done
};

struct ToolStreams {
  const char* program;  // "trombulato-render": the first word of every message
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  Verbosity verbosity = Verbosity::kNormal;

  bool quiet() const { return verbosity == Verbosity::kQuiet; }
  bool verbose() const { return verbosity == Verbosity::kVerbose; }
  // The same streams, saying as much as `asked` (the command's -q or -v).
  ToolStreams Following(Verbosity asked) const {
    ToolStreams streams = *this;
    streams.verbosity = asked;
    return streams;
  }

  // "PROGRAM: text" on the error stream: an error, said whatever the verbosity.
  void Complain(const std::string& text) const;
  // The same for a warning or a piece of news, which -q leaves out.
  void Note(const std::string& text) const;
  // The same for a detail that only -v asks for.
  void Detail(const std::string& text) const;
  // The same, then "Try 'PROGRAM --help'."; kExitUsage.
  int Usage(const std::string& text) const;
  // Text on the output stream, flushed; false when it could not be written, which is said
  // ("standard output: No space left on device").
  bool Say(const std::string& text) const;
  // --help's or --version's text on the output stream; the exit status (kExitFailed when it
  // could not be written, as for any output that fails).
  int Print(const std::string& text) const;
  // "PROGRAM VERSION", the project's version, as --version prints it.
  int PrintVersion() const;
  // Whether the stream is a terminal (a test's file never is).
  static bool IsTerminal(std::FILE* stream);
};

// The project's version, as --version prints it.
const char* ToolVersion();

// For a command that reads its words itself: whether `word` is -q/--quiet or -v/--verbose. It is
// taken into `verbosity`, or `error` says that it contradicts the one given before it.
bool TakeVerbosityWord(std::string_view word, Verbosity* verbosity, std::string* error);

// What every command does first with its words: a usage error said, --help's text (`usage`) or
// --version's line printed, each with its exit status; nullopt when the command is to run.
std::optional<int> AnswerFirst(const ToolStreams& io, bool parsed, const std::string& error,
                               bool help, bool version, const std::string& usage);

// Runs `work` (which returns the exit status); an exception that escapes it is said, and the
// status is kExitFailed. The stack unwinds first, so that what the work holds is given back (a
// terminal's modes, a socket).
template <typename Work>
int SayingExceptions(const ToolStreams& io, Work work) {
  try {
    return work();
  } catch (const std::exception& e) {
    io.Complain(e.what());
    return kExitFailed;
  }
}

}  // namespace trombulato::tools
