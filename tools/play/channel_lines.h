#pragma once
// The line of each channel: level bar, sample number and name, note, the effect by name and its
// raw hex. On a narrow terminal the columns shrink and go, widest first: the names shorten, the
// bar narrows, the sample name goes, then the effect's name (its hex stays).

#include "engine/state/player.h"
#include "tools/play/monitor_view.h"

namespace trombulato::play {

struct ChannelColumns {
  int bar;     // level bar cells
  int name;    // sample name columns (0: none)
  int effect;  // effect name columns (0: none)
  int Width() const;
  // Nothing shortened or left out: only then is there room for the pattern view, which goes
  // before any column does.
  bool Complete() const { return name >= 22 && effect >= 18; }
};

// The widest columns that fit `width`.
ChannelColumns ChannelColumnsFor(int width);

// The cells of a bar of `cells` that a level lights: any sound at least one.
int BarCellsOn(uint16_t vuLevel, int cells);

Line ChannelLine(int channel, const ChannelState& state, const ModuleFacts& module,
                 const ChannelColumns& columns, int width, const Glyphs& glyphs);
// The headings above the channel lines.
Line ChannelHeadings(const ChannelColumns& columns, int width);

}  // namespace trombulato::play
