/*
 * Carries a tool's messages and answers to its two streams. Messages go to the error stream behind
 * the program's name, filtered by verbosity; answers go through Say, which turns a failed write
 * into a complaint, and Print makes an exit status of that.
 */
#include "tools/common/tool_streams.h"

#include <unistd.h>

#include <cstring>

#include "host/output.h"

namespace trombulato::tools {

void ToolStreams::Complain(const std::string& text) const {
  std::fprintf(err, "%s: %s\n", program, text.c_str());
}

void ToolStreams::Note(const std::string& text) const {
  if (!quiet()) Complain(text);
}

void ToolStreams::Detail(const std::string& text) const {
  if (verbose()) Complain(text);
}

int ToolStreams::Usage(const std::string& text) const {
  std::fprintf(err, "%s: %s\nTry '%s --help'.\n", program, text.c_str(), program);
  return kExitUsage;
}

bool ToolStreams::Say(const std::string& text) const {
  const int error = WriteAndFlush(out, text);
  if (error != 0) Complain(std::string("standard output: ") + std::strerror(error));
  return error == 0;
}

int ToolStreams::Print(const std::string& text) const {
  return Say(text) ? kExitOk : kExitFailed;
}

const char* ToolVersion() {
  return TROMBULATO_VERSION;
}

int ToolStreams::PrintVersion() const {
  return Print(std::string(program) + " " + TROMBULATO_VERSION + "\n");
}

bool TakeVerbosityWord(std::string_view word, Verbosity* verbosity, std::string* error) {
  const bool quiet = word == "-q" || word == "--quiet";
  if (!quiet && word != "-v" && word != "--verbose") return false;
  const Verbosity asked = quiet ? Verbosity::kQuiet : Verbosity::kVerbose;
  // Repeating the same choice is fine, only its opposite is refused: -q and then -v leaves kQuiet
  // in place and sets the error. The word still counts as taken, so the caller has to look at the
  // error too.
  if (*verbosity != Verbosity::kNormal && *verbosity != asked) {
    *error = "--quiet excludes --verbose";
  } else {
    *verbosity = asked;
  }
  return true;
}

std::optional<int> AnswerFirst(const ToolStreams& io, bool parsed, const std::string& error,
                               bool help, bool version, const std::string& usage) {
  // A parse error goes before help, and help before version.
  if (!parsed) return io.Usage(error);
  if (help) return io.Print(usage);
  if (version) return io.PrintVersion();
  return std::nullopt;
}

bool ToolStreams::IsTerminal(std::FILE* stream) {
  // A stream without a descriptor gives -1 and counts as no terminal.
  const int fd = fileno(stream);
  return fd >= 0 && isatty(fd) == 1;
}

}  // namespace trombulato::tools
