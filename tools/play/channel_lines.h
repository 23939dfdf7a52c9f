#pragma once
// The line of each channel: level bar, sample number and name, note, the effect by name and its
// raw hex. On a narrow terminal the columns shrink and go, widest first: the names shorten, the
// bar narrows, the sample name goes, then the effect's name (its hex stays).

#include <utility>
#include <vector>

#include "engine/state/player.h"
#include "tools/play/song_view.h"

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

// A muted channel shows "muted" in place of its level.
Line ChannelLine(int channel, const ChannelState& state, bool muted, const ModuleFacts& module,
                 const ChannelColumns& columns, int width, const Glyphs& glyphs);
// The channel lines of the last view, each made again only when what it shows changes.
class ChannelRows {
 public:
  const Line& Row(int channel, const ChannelState& state, bool muted, const ModuleFacts& module,
                  const ChannelColumns& columns, int width, const Glyphs& glyphs);
  void Clear() { kept_.clear(); }

 private:
  struct Kept {
    uint16_t barCells = 0, sampleNum = 0, period = 0;
    uint8_t command = 0, parameter = 0;
    int bar = -1, name = -1, effect = -1, width = -1;
    bool unicode = false;
    bool muted = false;
    bool operator==(const Kept&) const = default;
  };
  std::vector<std::pair<Kept, Line>> kept_;
};

// The headings above the channel lines.
Line ChannelHeadings(const ChannelColumns& columns, int width);

}  // namespace trombulato::play
