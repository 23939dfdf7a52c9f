#include "loader/load_steps.h"
#include "loader/loader.h"

namespace trombulato {

uint16_t LoadModuleFile(Player& p, const char* fileName) {
  ResetSongPosition(p.state);
  LoadContext c(p);
  if (ReadModule(c, fileName)) return p.state.loadError;
  p.state.loadError = kLoadOk;
  return kLoadOk;
}

bool ReadModule(LoadContext& c, const char* fileName) {
  if (DosOpen(c, fileName)) return true;
  const bool failed = ParseModule(c);
  DosClose(c);
  return failed;
}

void FreePatterns(Player& p) {
  p.dos.Free(p.state.patternSegment);
  // The segment is forgotten with the block: a second call, or a call after a failed load, must
  // not release a block that DOS has since handed to someone else.
  p.state.patternSegment = 0;
}

}  // namespace trombulato
