/*
 * Parses the command line, builds the module's bytes and the script's text in memory, then writes
 * both into one folder. Words are taken one by one and the folders counted after them, so nothing
 * touches the disk until the whole line has been accepted. Verbosity words change a copy of the
 * caller's streams, and that copy decides at the end how much is reported.
 */
#include "tools/make-demo/make_demo_command.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/make-demo/demo_child.h"
#include "tools/make-demo/demo_song.h"

namespace trombulato::demo {
namespace {

namespace fs = std::filesystem;

// Closing comes before the state is read: bytes still buffered go out at the close, so a full disk
// may show only then. A file that did not open fails the same way.
bool WriteFile(const fs::path& path, const char* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
  out.close();
  return static_cast<bool>(out);
}

constexpr char kUsage[] =
    "Usage: trombulato-make-demo [FOLDER]\n"
    "Writes the project's demo into FOLDER (the current directory by default): the module\n"
    "data001.dat, a short six-channel tune with generated instruments, and the child program\n"
    "data002.dat, a shell script that prints a line a second for six seconds. Run trombulato\n"
    "there to hear the module while the child runs.\n"
    "\n"
    "Options:\n"
    "  -q, --quiet    say nothing but errors\n"
    "  -v, --verbose  say also each file written, with its size\n"
    "  -h, --help     this text\n"
    "  --version      the program's version\n"
    "\n"
    "Exit status:\n"
    "  0  the demo was written\n"
    "  1  a file could not be written\n"
    "  2  a usage error\n";

}  // namespace

int MakeDemoCommand(int argc, const char* const* argv, const tools::ToolStreams& io) {
  std::vector<std::string_view> folders;
  tools::ToolStreams say = io;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    std::string clash;
    if (tools::TakeVerbosityWord(word, &say.verbosity, &clash)) {
      if (!clash.empty()) return io.Usage(clash);
      continue;
    }
    // Help and version answer as soon as they are met: words after them are not looked at, while a
    // bad option before them has already ended the run.
    if (word == "--help" || word == "-h") {
      return io.Print(kUsage);
    }
    if (word == "--version") {
      return io.PrintVersion();
    }
    // "--" ends the options: a folder may be named like one after it.
    if (word == "--" && i + 1 < argc) {
      folders.insert(folders.end(), argv + i + 1, argv + argc);
      break;
    }
    // A lone "-" passes as a folder name, since only longer words count as options.
    if (word.size() > 1 && word[0] == '-') return io.Usage("unknown option " + std::string(word));
    folders.push_back(word);
  }
  if (folders.size() > 1) return io.Usage("more than one folder given");
  const fs::path folder = folders.empty() ? fs::current_path() : fs::path(folders[0]);
  std::error_code error;
  // A failure here is not reported at once: without the folder the files below cannot be opened,
  // and that gives the message.
  fs::create_directories(folder, error);

  const std::vector<uint8_t> module = DemoModuleBytes();
  const std::string child = DemoChildScript();
  const fs::path modulePath = folder / "data001.dat";
  const fs::path childPath = folder / "data002.dat";
  // The empty module is tested first, so nothing is written for it. If only the script fails, the
  // module's file stays behind.
  if (module.empty() ||
      !WriteFile(modulePath, reinterpret_cast<const char*>(module.data()), module.size()) ||
      !WriteFile(childPath, child.data(), child.size())) {
    io.Complain("cannot write the demo into " + folder.string());
    return tools::kExitFailed;
  }
  // Sets mode 755 outright. Success clears the error, so one left by making the folder is not
  // taken for a failure here.
  fs::permissions(childPath,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  error);
  if (error) {
    io.Complain("cannot make " + childPath.string() + " executable");
    return tools::kExitFailed;
  }
  say.Detail("wrote " + modulePath.string() + " (" + std::to_string(module.size()) + " bytes)");
  say.Detail("wrote " + childPath.string() + " (" + std::to_string(child.size()) + " bytes)");
  if (!say.quiet()) {
    std::fprintf(io.out, "Wrote %s (%zu bytes) and %s.\n", modulePath.string().c_str(),
                 module.size(), childPath.string().c_str());
  }
  return tools::kExitOk;
}

}  // namespace trombulato::demo
