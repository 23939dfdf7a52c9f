#include "tools/common/row_watch.h"

namespace trombulato::tools {

bool RowWatch::AfterTick(const SongPosition& p) {
  if (p.trackerRules) {
    const bool read = !started_ || p.rowsRead != rowsRead_;
    started_ = true;
    rowsRead_ = p.rowsRead;
    return read;
  }
  ++ticksSinceRead_;
  const bool moved =
      !started_ || p.orderPos != orderPos_ || p.row != row_ || p.breakRow != breakRow_;
  // The speed seen here is the one the row just read set, if it set one: it counts from that row.
  const bool read = moved || ticksSinceRead_ >= p.speed;
  started_ = true;
  orderPos_ = p.orderPos;
  row_ = p.row;
  breakRow_ = p.breakRow;
  if (read) ticksSinceRead_ = 0;
  return read;
}

}  // namespace trombulato::tools
