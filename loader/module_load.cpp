#include "loader/load_steps.h"
#include "loader/loader.h"

namespace trombulato {

uint16_t LoadModuleFile(Player& p, const char* fileName) {
  ResetSongPosition(p.state);
  LoadContext c(p);
  const uint16_t result = ReadModule(c, fileName);
  p.state.loadError = result;
  return result;
}

uint16_t ReadModule(LoadContext& c, const char* fileName) {
  if (const uint16_t result = DosOpen(c, fileName); result != kLoadOk) return result;
  const uint16_t result = ParseModule(c);
  DosClose(c);
  return result;
}

void FreePatterns(Player& p) {
  p.dos.Free(p.state.patternSegment);
  // The segment is forgotten with the block: a second call, or a call after a failed load, must
  // not release a block that DOS has since handed to someone else.
  p.state.patternSegment = 0;
}

}  // namespace trombulato
