// trombulato-make-demo [FOLDER]: writes the demo module as data001.dat and the demo child
// program as data002.dat into FOLDER (the current directory by default).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/make-demo/demo_child.h"
#include "tools/make-demo/demo_song.h"

namespace fs = std::filesystem;

namespace {

// Replaces a file already there. A failed open needs no test of its own: the stream stays in a
// failed state through the write, and the result is false.
bool WriteFile(const fs::path& path, const char* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
  // Closing flushes the buffer, so an error such as a full disk may show up only here; the state
  // is therefore read after it.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

// The six seconds named here repeat kChildSeconds, and the exit statuses repeat the values main
// returns; change them together.
constexpr char kUsage[] =
    "Usage: trombulato-make-demo [FOLDER]\n"
    "Writes the project's demo into FOLDER (the current directory by default): the module\n"
    "data001.dat, a short six-channel tune with generated instruments, and the child program\n"
    "data002.dat, a shell script that prints a line a second for six seconds. Run trombulato\n"
    "there to hear the module while the child runs.\n"
    "\n"
    "Options:\n"
    "  -h, --help  this text\n"
    "  --version   the program's version\n"
    "\n"
    "Exit status:\n"
    "  0  the demo was written\n"
    "  1  a file could not be written\n"
    "  2  a usage error\n";

// Returns the exit status for a usage error, so that main can report and leave in one statement.
int Usage(const std::string& text) {
  std::fprintf(stderr, "trombulato-make-demo: %s\nTry 'trombulato-make-demo --help'.\n",
               text.c_str());
  return 2;
}

int main(int argc, char** argv) {
  std::vector<std::string_view> folders;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    // Words are handled in order, so help and version take effect as soon as they are reached,
    // while an unknown option before them ends the run first.
    if (word == "--help" || word == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (word == "--version") {
      std::printf("trombulato-make-demo %s\n", TROMBULATO_VERSION);
      return 0;
    }
    // "--" ends the options: a folder may be named like one after it.
    if (word == "--" && i + 1 < argc) {
      // Everything after the marker is taken as a folder without a look at its first character:
      // "-- -x" names the folder "-x".
      folders.insert(folders.end(), argv + i + 1, argv + argc);
      break;
    }
    // A lone "-" is not an option here and passes as a folder name.
    if (word.size() > 1 && word[0] == '-') return Usage("unknown option " + std::string(word));
    folders.push_back(word);
  }
  if (folders.size() > 1) return Usage("more than one folder given");
  const fs::path folder = folders.empty() ? fs::current_path() : fs::path(folders[0]);
  std::error_code error;
  // The error is not examined here: if the folder is still missing, opening the first file in it
  // fails and is reported below.
  fs::create_directories(folder, error);

  const std::vector<uint8_t> module = trombulato::demo::DemoModuleBytes();
  const std::string child = trombulato::demo::DemoChildScript();
  const fs::path modulePath = folder / "data001.dat";
  const fs::path childPath = folder / "data002.dat";
  // The tests run left to right and stop at the first failure. An empty module therefore writes
  // neither file, while a failure on the child script leaves the module file in place.
  if (module.empty() ||
      !WriteFile(modulePath, reinterpret_cast<const char*>(module.data()), module.size()) ||
      !WriteFile(childPath, child.data(), child.size())) {
    std::fprintf(stderr, "trombulato-make-demo: cannot write the demo into %s\n",
                 folder.string().c_str());
    return 1;
  }
  // Sets mode 0755 so the script can be run as a program. The call clears the error on success, so
  // the test after it sees this step's outcome and not that of creating the folder.
  fs::permissions(childPath,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  error);
  if (error) {
    std::fprintf(stderr, "trombulato-make-demo: cannot make %s executable\n",
                 childPath.string().c_str());
    return 1;
  }
  std::printf("Wrote %s (%zu bytes) and %s.\n", modulePath.string().c_str(), module.size(),
              childPath.string().c_str());
  return 0;
}
