#pragma once
// A small four-channel song placed in the player's state the way a load leaves it: one pattern in
// a DOS block, one looping sample in card memory from address 0.

#include <cstdint>
#include <vector>

#include "card/card_interface.h"
#include "engine/state/player.h"
#include "tests/effects/bank_fixture.h"
#include "tests/support/stepped_bytes.h"

namespace trombulato::bank_test {

constexpr uint16_t kSongSegment = fakes::OneBlockDos::kSegment;
constexpr uint16_t kSongSampleBytes = 2000;
constexpr uint16_t kChannels = 4;

// A four-channel song of one pattern, held where the loader would leave it.
class SongDos : public fakes::OneBlockDos {
 public:
  SongDos() : OneBlockDos(kChannels * 256) {
    const uint16_t periods[] = {428, 381, 339, 320, 285, 254};
    for (int row = 0; row < 64; ++row) {
      for (int c = 0; c < kChannels; ++c) {
        uint8_t* cell = &block[(row * kChannels + c) * 4];
        if ((row + c) % 3 == 2) {  // a volume change without a note
          cell[2] = 0x0C;
          cell[3] = static_cast<uint8_t>((row * 5 + c * 11) % 65);
          continue;
        }
        const uint16_t period = periods[(row + c) % 6];
        cell[0] = static_cast<uint8_t>(period >> 8);  // sample 1: upper nibble 0
        cell[1] = static_cast<uint8_t>(period & 0xFF);
        cell[2] = 0x10;  // sample 1's lower nibble, command 0
      }
    }
  }
};

inline std::vector<uint8_t> Wave(size_t n, int step) {
  return fakes::SteppedBytes(n, step);
}

// Puts the song into the player (whose Dos must be a SongDos) after a card reset.
inline void PlaceSong(Player& p) {
  PlayerState& s = p.state;
  s.channelCount = kChannels;
  s.songLength = 1;
  s.patternSegment = kSongSegment;
  ResetSongPosition(s);
  const std::vector<uint8_t> sample = Wave(kSongSampleBytes, 7);
  DramUpload(p, sample.data(), 0, kSongSampleBytes, 0x00);
  s.sampleInfo.sampleDramAddr[0] = 0;
  s.sampleInfo.sampleLength[0] = kSongSampleBytes;
  s.sampleInfo.sampleVolume[0] = 50;
  s.sampleInfo.sampleLoopStart[0] = 200;
  s.sampleInfo.sampleLoopLength[0] = 1800;
  s.dramLoad = kSongSampleBytes + 1;  // where the loader leaves it: past the song's last byte
}

}  // namespace trombulato::bank_test
