/*
 * Copies the player's state in one go and turns the copy into plain text. TakeSnapshot touches the
 * machine and holds the interrupt off only for the copying; RenderView works from the snapshot and
 * the context alone, so the slower formatting runs with the interrupt free.
 */
#include "tools/play/monitor_view.h"

#include <cstdio>
#include <cstring>

#include "tools/play/note_names.h"

namespace trombulato::play {
namespace {

constexpr int kBarCells = 16;  // a full bar for volume 63
constexpr size_t kWidth = 80;

std::string Cut(std::string text) {
  if (text.size() > kWidth) text.resize(kWidth);
  return text;
}

std::string LevelBar(uint16_t vuLevel) {
  const int level = vuLevel > 63 ? 63 : vuLevel;
  // Rounded up: level 1 gives 78 / 63 = 1 cell, level 32 gives 9, and level 63 gives 16, never
  // more than the bar holds.
  const int cells = (level * kBarCells + 62) / 63;  // any sound shows at least one cell
  return std::string(cells, '#') + std::string(kBarCells - cells, '.');
}

}  // namespace

Snapshot TakeSnapshot(Machine& machine, const PlayerControl& control) {
  Snapshot s;
  // Held until the return, so that counter, position and channels all belong to the same moment.
  InterruptGuard guard(machine);
  s.msCounter = *control.sharedPointers.msCounter;
  s.position = ReadSongPosition(control);
  std::memcpy(s.channels, control.sharedPointers.channels, sizeof s.channels);
  return s;
}

std::string PlayingTime(uint32_t ms) {
  char text[32];
  // Minutes run on past the hour: 3723004 ms gives "62:03.004".
  std::snprintf(text, sizeof text, "%u:%02u.%03u", ms / 60000, ms / 1000 % 60, ms % 1000);
  return text;
}

std::string RenderView(const Snapshot& s, const ViewContext& c) {
  std::string view;
  char line[128];
  // The line end is added after the cut, so a long name cannot swallow it.
  view += Cut("trombulato-play  " + c.module) + "\n";
  std::snprintf(line, sizeof line, "time %s   pos %3u  row %2u  speed %2u%s",
                PlayingTime(s.msCounter).c_str(), unsigned{s.position.orderPos},
                unsigned{s.position.row}, unsigned{s.position.speed},
                c.paused ? "   [paused]" : "");
  view += std::string(line) + "\n\n";
  view += " ch  level             smp  note  fx\n";
  const int channels =
      s.position.channelCount < kChannelRecords ? s.position.channelCount : kChannelRecords;
  for (int i = 0; i < channels; ++i) {
    const ChannelState& ch = s.channels[i];
    // The mask keeps the command to one hex digit, so the fx column is always three wide.
    std::snprintf(line, sizeof line, " c%d  %s  %3u  %-4s  %X%02X", i, LevelBar(ch.vuLevel).c_str(),
                  unsigned{ch.sampleNum}, NoteName(ch.period).c_str(), unsigned{ch.command} & 0xF,
                  unsigned{ch.parameter});
    view += std::string(line) + "\n";
  }
  view += "\n";
  if (c.effectNames.empty()) {
    view += "no sound effects\n";
  } else {
    std::string names = "effects:";
    for (size_t i = 0; i < c.effectNames.size(); ++i) {
      names += "  " + std::to_string(i + 1) + " " + c.effectNames[i];
    }
    view += Cut(names) + "\n";
  }
  view += Cut(c.status) + "\n";
  view += "space pause/resume   q quit   1..9 sound effects";
  return view;
}

}  // namespace trombulato::play
