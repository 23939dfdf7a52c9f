#pragma once
// A folder of the test's own under the system's temporary folder, removed with everything in it
// at the end: suites of several builds and worktrees run at once, and a fixed name in /tmp would
// let one read another's file.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace trombulato::testing {

struct TempFolder {
  TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "trombulato-test-XXXXXX").string();
    path = mkdtemp(pattern.data()) != nullptr ? std::filesystem::path(pattern)
                                              : std::filesystem::path();
  }
  ~TempFolder() {
    std::error_code error;
    if (!path.empty()) std::filesystem::remove_all(path, error);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::filesystem::path path;
};

}  // namespace trombulato::testing
