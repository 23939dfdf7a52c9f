/*
 * Lays out one text line per channel, and the headings over them, from a set of column widths
 * chosen to fit the terminal. ChannelColumnsFor picks the set, and ChannelLine and ChannelHeadings
 * then add the same columns in the same order, so a change to one has to be made in the other and
 * in Width. ChannelRows stands in front of ChannelLine and keeps each finished line until
 * something visible in it changes.
 */
#include "tools/play/channel_lines.h"

#include <cstdio>

#include "tools/common/effect_names.h"
#include "tools/play/note_names.h"

namespace trombulato::play {
namespace {

// From the widest to the narrowest; the first that fits is taken.
constexpr ChannelColumns kChoices[] = {
    {16, 22, 18}, {10, 22, 18}, {10, 12, 14}, {5, 8, 11}, {4, 0, 12}, {4, 0, 0}, {0, 0, 0},
};

constexpr int kChannel = 2;  // " 1"
constexpr int kSample = 2;   // "12"
constexpr int kNote = 4;     // "C-2" and a space, so that the heading fits
constexpr int kHex = 3;

// Pads by the columns the cut text takes, not by its bytes, so that names with multi-byte
// characters still line up.
std::string Fit(const std::string& text, int columns) {
  std::string cut = CutToColumns(text, columns);
  return cut + std::string(static_cast<size_t>(columns - Columns(cut)), ' ');
}

}  // namespace

int ChannelColumns::Width() const {
  // The fixed columns with their spaces take 14; the widest choice adds 17, 23 and 19 and so needs
  // 73. An optional column brings its own space, which goes with it.
  int w = kChannel + 1 + kSample + 1 + kNote + 1 + kHex;
  if (bar > 0) w += bar + 1;
  if (name > 0) w += name + 1;
  if (effect > 0) w += effect + 1;
  return w;
}

ChannelColumns ChannelColumnsFor(int width) {
  for (const ChannelColumns& c : kChoices) {
    if (c.Width() <= width) return c;
  }
  // Reached below 14 columns, where even the fixed part is too wide; the line then has to be held
  // to its width by Line.
  return kChoices[std::size(kChoices) - 1];
}

int BarCellsOn(uint16_t vuLevel, int cells) {
  const int level = vuLevel > 63 ? 63 : vuLevel;
  // Rounds up, so level 1 of 63 lights one cell of 16, level 32 lights 9 and level 63 all 16,
  // while 0 stays dark.
  return (level * cells + 62) / 63;
}

Line ChannelLine(int channel, const ChannelState& ch, bool muted, const ModuleFacts& module,
                 const ChannelColumns& c, int width, const Glyphs& g) {
  Line line(width);
  char number[16];
  std::snprintf(number, sizeof number, "%2d ", channel + 1);
  line.Add(number, Style::kDim);
  // With no bar column there is no place for the word, and a muted channel looks like any other.
  if (c.bar > 0 && muted) {
    line.Add(Fit("muted", c.bar), Style::kWarning).Add(" ");
  } else if (c.bar > 0) {
    const int on = BarCellsOn(ch.vuLevel, c.bar);
    std::string bar;
    for (int i = 0; i < c.bar; ++i) bar += i < on ? g.barOn : g.barOff;
    line.Add(bar, Style::kBar).Add(" ");
  }
  const int sample = ch.sampleNum;
  if (sample == 0) {
    line.Add("..", Style::kDim);
  } else {
    std::snprintf(number, sizeof number, "%2d", sample);
    line.Add(number, Style::kSample);
  }
  line.Add(" ");
  if (c.name > 0) {
    // Sample numbers start at 1. For 0 the index wraps to a huge value, which is why the name is
    // looked up only after the test for sample > 0.
    const size_t index = static_cast<size_t>(sample - 1);
    const std::string name =
        sample > 0 && index < module.sampleNames.size() ? module.sampleNames[index] : "";
    line.Add(Fit(name, c.name), Style::kSample).Add(" ");
  }
  const std::string note = NoteName(ch.period);
  line.Add(Fit(note, kNote), ch.period == 0 ? Style::kDim : Style::kNote).Add(" ");
  const auto command = static_cast<uint8_t>(ch.command & 0x0F);
  const auto parameter = static_cast<uint8_t>(ch.parameter);
  if (c.effect > 0) {
    line.Add(Fit(tools::EffectName(command, parameter, g.unicode), c.effect), Style::kEffect)
        .Add(" ");
  }
  // Command 0 with a parameter is still an effect (an arpeggio), so both must be 0 for the dots.
  const bool none = command == 0 && parameter == 0;
  line.Add(none ? "..." : tools::EffectHex(command, parameter),
           none ? Style::kDim : Style::kEffect);
  return line;
}

const Line& ChannelRows::Row(int channel, const ChannelState& ch, bool muted,
                             const ModuleFacts& module, const ChannelColumns& c, int width,
                             const Glyphs& g) {
  // The key holds the lit cells rather than the raw level, so level changes too small to light or
  // darken a cell reuse the line. The module is not in the key: after a change of module, Clear
  // must be called or old sample names can remain.
  const Kept key{static_cast<uint16_t>(BarCellsOn(ch.vuLevel, c.bar)),
                 ch.sampleNum,
                 ch.period,
                 ch.command,
                 ch.parameter,
                 c.bar,
                 c.name,
                 c.effect,
                 width,
                 g.unicode,
                 muted};
  // A new entry's key has widths of -1, which match no real columns, so its line is built at first
  // use. Growing the vector can move the lines: a reference from an earlier call may not outlive
  // this one.
  if (kept_.size() <= static_cast<size_t>(channel))
    kept_.resize(static_cast<size_t>(channel) + 1, {Kept{}, Line(0)});
  auto& [kept, line] = kept_[static_cast<size_t>(channel)];
  if (!(kept == key)) {
    kept = key;
    line = ChannelLine(channel, ch, muted, module, c, width, g);
  }
  return line;
}

Line ChannelHeadings(const ChannelColumns& c, int width) {
  Line line(width);
  line.Add("ch ", Style::kDim);
  if (c.bar > 0) line.Add(Fit("level", c.bar) + " ", Style::kDim);
  line.Add("sm ", Style::kDim);
  if (c.name > 0) line.Add(Fit("sample", c.name) + " ", Style::kDim);
  line.Add(Fit("note", kNote) + " ", Style::kDim);
  if (c.effect > 0) line.Add(Fit("effect", c.effect) + " ", Style::kDim);
  line.Add("hex", Style::kDim);
  return line;
}

}  // namespace trombulato::play
