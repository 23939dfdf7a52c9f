#pragma once
// Modules for the benchmarks: the fetched real ones (scripts/fetch-modules), and built ones of a
// chosen shape written to a scratch file.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/module_builder.h"

namespace trombulato::bench {

inline std::filesystem::path FetchedModulesDir() {
  if (const char* dir = std::getenv("TROMBULATO_MODULES")) return dir;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : ".") / ".cache/trombulato/modules";
}

// Every fetched module file, largest first.
inline std::vector<std::filesystem::path> FetchedModules() {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(FetchedModulesDir(), error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (it->is_regular_file() && ext == ".mod") found.push_back(it->path());
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return std::filesystem::file_size(a) > std::filesystem::file_size(b);
  });
  return found;
}

// A waveform of `bytes` signed bytes: two partials, different for each sample number.
inline std::vector<uint8_t> Waveform(size_t bytes, int number) {
  std::vector<uint8_t> data(bytes);
  for (size_t i = 0; i < bytes; ++i) {
    const int s =
        static_cast<int>((i * (3 + number)) % 200) - 100 + static_cast<int>((i * 7) % 41) - 20;
    data[i] = static_cast<uint8_t>(static_cast<int8_t>(s));
  }
  return data;
}

// A song that is as busy as a module gets: every row of every channel starts a note with a sample
// other than the one before, at speed 1, so every song tick starts a new note on all channels.
inline std::vector<uint8_t> BusyModule(const char* signature, int samples, size_t sampleBytes) {
  ModuleBuilder b(signature);
  b.Orders({0, 1});
  for (int n = 1; n <= samples; ++n) {
    b.Sample(n, Waveform(sampleBytes, n), 48, 0, static_cast<uint16_t>(sampleBytes / 4));
  }
  static const uint16_t kPeriods[] = {428, 381, 339, 320, 285, 254, 226, 214};
  for (int pattern = 0; pattern < 2; ++pattern) {
    for (int row = 0; row < ModuleBuilder::kRows; ++row) {
      for (int ch = 0; ch < b.channels(); ++ch) {
        const auto sample = static_cast<uint8_t>(1 + (row + ch + pattern) % samples);
        b.SetCell(pattern, row, ch, sample, kPeriods[(row * 3 + ch) % 8]);
      }
    }
  }
  b.SetCell(0, 0, 0, 1, 428, 0xF, 1);  // speed 1
  return b.Build();
}

// Writes the bytes to a file under the system's scratch folder; returns its path.
inline std::string ScratchFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

}  // namespace trombulato::bench
