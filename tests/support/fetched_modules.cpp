/*
 * Finds the module files on disk that tests read, and loads a file into memory. The environment
 * picks the folder, the search walks it recursively, and a missing folder gives an empty list
 * instead of an exception.
 */
#include "tests/support/fetched_modules.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace trombulato::testing {

namespace fs = std::filesystem;

fs::path FetchedModulesDir() {
  if (const char* dir = std::getenv("TROMBULATO_MODULES"); dir != nullptr && *dir != '\0') {
    return dir;
  }
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/root") / ".cache" / "trombulato" / "modules";
}

std::vector<fs::path> FetchedModules() {
  return FetchedModules(FetchedModulesDir());
}

std::vector<fs::path> FetchedModules(const fs::path& dir) {
  std::vector<fs::path> found;
  std::error_code error;
  if (!fs::is_directory(dir, error)) return found;
  // With the error_code overloads a failed step ends the walk without throwing, and the paths
  // found up to then are returned.
  for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (ext == ".mod") found.push_back(it->path());
  }
  // Directory iteration has no specified order, so the sort keeps the list the same from run to
  // run.
  std::sort(found.begin(), found.end());
  return found;
}

bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

std::string MissingModulesMessage() {
  return "no fetched modules in " + FetchedModulesDir().string() +
         "; run scripts/fetch-modules first";
}

std::vector<uint8_t> ReadWholeFile(const fs::path& path) {
  // A file that does not open gives an empty vector.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace trombulato::testing
