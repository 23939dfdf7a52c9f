// write_tracker_songs DIR: writes the songs that show the tracker rules (tests/support/
// tracker_songs.h: the timing songs, then the effect songs) into DIR (made when missing), one
// file each, and prints their paths. bench/peer-figures plays them through the peers.

#include <cstdio>

#include "bench/song_files.h"
#include "tests/support/tracker_songs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  for (const auto& list :
       {trombulato::testing::TrackerTimingSongs(), trombulato::testing::TrackerEffectSongs()}) {
    for (const auto& song : list) {
      if (!trombulato::bench::WriteSongFile("write_tracker_songs", argv[1], song.name + ".mod",
                                            song.bytes)) {
        return 1;
      }
    }
  }
  return 0;
}
