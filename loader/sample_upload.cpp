#include <cstring>

#include "card/card_interface.h"
#include "engine/state/tables.h"
#include "loader/load_steps.h"

namespace trombulato {

namespace {

// The scratch block lies outside the program's own memory: its bytes come over in pieces of this
// size, small enough for the stack of a real-mode program.
constexpr uint16_t kUploadPieceBytes = 256;

}  // namespace

uint32_t UploadSample(Player& p, uint32_t address, uint16_t scratchSegment, uint16_t count,
                      uint16_t valid) {
  uint8_t piece[kUploadPieceBytes];
  uint16_t n = 0;
  for (uint16_t done = 0; done < count; done = static_cast<uint16_t>(done + n)) {
    n = count - done < kUploadPieceBytes ? static_cast<uint16_t>(count - done) : kUploadPieceBytes;
    const uint16_t copied = valid > done ? (valid - done < n ? valid - done : n) : 0;
    p.dos.CopyFromBlock(scratchSegment, done, piece, copied);
    std::memset(piece + copied, 0, n - copied);
    // The full address goes with every byte; the block primitive (which writes the high part only
    // where a 64 KB line is crossed) is not used here.
    DramPokeBytes(p, address + done, piece, n);
  }
  // One more copy of the last byte, so the card's interpolation past the end reads the sample's
  // own last point.
  DramPoke(p, address + count, piece[n - 1]);
  return address + count + 1;
}

void WritePanPositions(Player& p) {
  const uint8_t* row = panTables[p.state.channelCount / 2 - 2];
  for (uint8_t voice = 0; voice < 16; ++voice) SetVoicePan(p, voice, row[voice]);
}

}  // namespace trombulato
