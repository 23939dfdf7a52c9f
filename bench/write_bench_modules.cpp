// write_bench_modules DIR: writes the built songs of bench/bench_songs.h into DIR (made when
// missing), one file each, and prints their paths. bench/compare-peers runs it for the kinds of
// module its default set must hold and the fetched set lacks.

#include <cstdio>

#include "bench/bench_songs.h"
#include "bench/song_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  for (const auto& shape : trombulato::bench::BenchSongShapes()) {
    if (!trombulato::bench::WriteSongFile("write_bench_modules", argv[1], shape.file,
                                          trombulato::bench::BuildBenchSong(shape))) {
      return 1;
    }
  }
  return 0;
}
