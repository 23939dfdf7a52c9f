#pragma once
// Where a tool's words go, and the exit statuses every tool shares. A program's main gives its
// standard output and error; a test in the same process gives files of its own, so that what a
// tool says is checked without starting it as a process.

#include <cstdio>
#include <string>

namespace trombulato::tools {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct ToolStreams {
  const char* program;  // "trombulato-render": the first word of every message
  std::FILE* out = stdout;
  std::FILE* err = stderr;

  // "PROGRAM: text" on the error stream.
  void Complain(const std::string& text) const;
  // The same, then "Try 'PROGRAM --help'."; kExitUsage.
  int Usage(const std::string& text) const;
  // --help's or --version's text on the output stream; the exit status.
  int Print(const std::string& text) const;
  // Whether the stream is a terminal (a test's file never is).
  static bool IsTerminal(std::FILE* stream);
};

}  // namespace trombulato::tools
