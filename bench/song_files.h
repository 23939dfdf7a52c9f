#pragma once
// Writing built songs to files for the peers to play: the folder made when missing, one file each.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace trombulato::bench {

// Writes `bytes` to dir/name (dir made when missing) and prints the path; false, with a line on
// standard error naming `program`, when the file cannot be written.
inline bool WriteSongFile(const char* program, const std::filesystem::path& dir,
                          const std::filesystem::path& name, const std::vector<uint8_t>& bytes) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  const std::filesystem::path path = dir / name;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", program, path.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

}  // namespace trombulato::bench
