#include "card/card_interface.h"
#include "engine/state/tables.h"
#include "loader/load_steps.h"

namespace trombulato {

uint32_t UploadSample(Player& p, uint32_t address, const uint8_t* bytes, uint16_t count) {
  // The full address goes with every byte; the block primitive (which writes the high part only
  // where a 64 KB line is crossed) is not used here.
  DramPokeBytes(p, address, bytes, count);
  // One more copy of the last byte, so the card's interpolation past the end reads the sample's
  // own last point.
  DramPoke(p, address + count, bytes[count - 1]);
  return address + count + 1;
}

void WritePanPositions(Player& p) {
  const uint8_t* row = panTables[p.state.channelCount / 2 - 2];
  for (uint8_t voice = 0; voice < 16; ++voice) SetVoicePan(p, voice, row[voice]);
}

}  // namespace trombulato
