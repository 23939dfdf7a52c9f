#pragma once
// The songs that show the tracker rules, built the same way for the tests and for measuring the
// peers (bench/write_tracker_songs writes them to files, bench/peer-figures plays them through
// the peers). Each is a 4-channel "M.K." song whose channel 0 starts sample 1, a looped wave, on
// the first row, and whose channel 3 holds one EA0 (a fine volume slide by 0): real modules use
// extended commands, and without any a peer reads the file as an older tracker's, whose pattern
// break always goes to row 0.

#include <cstdint>
#include <string>
#include <vector>

namespace trombulato::testing {

struct TrackerSong {
  std::string name;  // also the file's name, with ".mod"
  std::vector<uint8_t> bytes;
};

constexpr uint16_t kPeriodC2 = 428;  // the note every song starts on (C-2, 8363 Hz)
constexpr uint16_t kPeriodC3 = 214;

// Songs whose length is the point: pattern loops, pattern delays, breaks, jumps and tempos. Speed
// 6 at 125 beats a minute unless a song sets other ones (a row is 0.12 s).
std::vector<TrackerSong> TrackerTimingSongs();
// Songs whose ticks are the point: channel 0 plays one note with effects row by row (the other
// channels stay silent but for EA0), or, for the pans, a note on each channel in turn.
std::vector<TrackerSong> TrackerEffectSongs();
// One song of either list by name (an empty file for a name neither has).
std::vector<uint8_t> TrackerSongNamed(const std::string& name);

}  // namespace trombulato::testing
