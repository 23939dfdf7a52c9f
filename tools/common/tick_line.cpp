/*
 * Formats the song's state as text for tick logs and status replies. The tick line takes its
 * numbers from the position and channel records it is given, while the log header and the status
 * fields share one formatter for the row being played, so that both spell it alike.
 */
#include "tools/common/tick_line.h"

#include <cstdio>
#include <string>

namespace trombulato::tools {

std::string TickLine(uint32_t msCounter, const SongPosition& p, const ChannelState* channels) {
  // With ten digits at most for a number, the leading fields need 60 characters and a channel's
  // 58, so either fits without being cut.
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "ms=%u pos=%u row=%u speed=%u", unsigned{msCounter},
                unsigned{p.orderPos}, unsigned{p.row}, unsigned{p.speed});
  std::string line = buffer;
  // The record holds eight channels whatever a damaged module claims.
  const int count = p.channelCount < kChannelRecords ? p.channelCount : kChannelRecords;
  for (int c = 0; c < count; ++c) {
    const ChannelState& ch = channels[c];
    std::snprintf(buffer, sizeof buffer, " c%d=%u,%u,%u,%u,%u", c, unsigned{ch.period},
                  unsigned{ch.volume}, unsigned{ch.sampleNum}, unsigned{ch.freqControl},
                  unsigned{ch.trigger});
    line += buffer;
  }
  return line;
}

std::string PlayedRowFields(const PlayedRow& row) {
  return " order=" + std::to_string(row.orderPos) + " line=" + std::to_string(row.row);
}

std::string TickLogHeader(const std::string& module, const PlayedRow& first) {
  return "# " + module + " from" + PlayedRowFields(first) +
         " (the row being played at the first tick below; --start " +
         std::to_string(first.orderPos) + ":" + std::to_string(first.row) +
         " starts there): ms=<interrupts> pos=<order position read next> row=<row read next> "
         "speed=<ticks a row>, c<N>=<period>,<volume>,<sample>,<frequency>,<trigger>\n";
}

}  // namespace trombulato::tools
