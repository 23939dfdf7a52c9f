/*
 * Builds the line in two stages, the song's position first and then a group for each channel, both
 * through one small buffer.
 */
#include "tools/common/tick_line.h"

#include <cstdio>

namespace trombulato::tools {

std::string TickLine(uint32_t msCounter, const SongPosition& p, const ChannelState* channels) {
  // Large enough for ten-digit numbers throughout: the head then takes 60 characters, a channel's
  // group 58.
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

}  // namespace trombulato::tools
