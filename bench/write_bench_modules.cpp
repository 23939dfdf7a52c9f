// write_bench_modules DIR: writes the built songs of bench/bench_songs.h into DIR (made when
// missing), one file each, and prints their paths. bench/compare-peers runs it for the kinds of
// module its default set must hold and the fetched set lacks.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "bench/bench_songs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  for (const auto& shape : trombulato::bench::BenchSongShapes()) {
    const std::vector<uint8_t> bytes = trombulato::bench::BuildBenchSong(shape);
    const std::filesystem::path path = dir / shape.file;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "write_bench_modules: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
