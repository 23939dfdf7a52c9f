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

bool WriteFile(const fs::path& path, const char* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 ||
      (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h"))) {
    std::fprintf(argc > 2 ? stderr : stdout,
                 "usage: trombulato-make-demo [FOLDER]\n"
                 "Writes the demo module (data001.dat) and the demo child program (data002.dat)\n"
                 "into FOLDER, the current directory by default.\n");
    return argc > 2 ? 2 : 0;
  }
  const fs::path folder = argc == 2 ? fs::path(argv[1]) : fs::current_path();
  std::error_code error;
  fs::create_directories(folder, error);

  const std::vector<uint8_t> module = trombulato::demo::DemoModuleBytes();
  const std::string child = trombulato::demo::DemoChildScript();
  const fs::path modulePath = folder / "data001.dat";
  const fs::path childPath = folder / "data002.dat";
  if (module.empty() ||
      !WriteFile(modulePath, reinterpret_cast<const char*>(module.data()), module.size()) ||
      !WriteFile(childPath, child.data(), child.size())) {
    std::fprintf(stderr, "trombulato-make-demo: cannot write the demo into %s\n",
                 folder.string().c_str());
    return 1;
  }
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
