#include "tools/common/song_passes.h"

namespace trombulato::tools {

bool SongPasses::AfterTick(const SongPosition& position) {
  // A song that is not over by looping needs no rows remembered.
  if (passes_ == 0) return false;
  if (over()) return true;
  if (!rows_.AfterTick(position) || !loops_.RowRead(position)) return false;
  ++done_;
  if (over()) return true;
  // The row read again is the first of the next pass.
  loops_ = LoopDetector();
  loops_.RowRead(position);
  return false;
}

}  // namespace trombulato::tools
