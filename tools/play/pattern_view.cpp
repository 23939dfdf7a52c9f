/*
 * Draws the pattern grid: a heading that numbers the channels, then the rows around the one
 * playing. PatternCellWidth picks a cell size that fits, PatternView works out which row belongs
 * on each line, and PatternRows hands out that line, built on first use and reused until the
 * pattern or the layout changes.
 */
#include "tools/play/pattern_view.h"

#include <cstdio>

#include "tools/common/effect_names.h"
#include "tools/play/note_names.h"

namespace trombulato::play {
namespace {

constexpr int kRowLabel = 3;   // "17>"
constexpr int kFullCell = 10;  // "C-2 01 C30"
constexpr int kShortCell = 7;  // "C-2 C30"
constexpr int kRows = 64;

void AddCell(Line& line, const PatternCell& cell, int cellWidth, bool current) {
  const auto style = [current](Style s) { return current ? Style::kCurrentRow : s; };
  if (cell.period == 0) {
    line.Add("...", style(Style::kDim));
  } else {
    line.Add(NoteName(cell.period), style(Style::kNote));
  }
  line.Add(" ", style(Style::kPlain));
  if (cellWidth == kFullCell) {
    char sample[16];
    // Capped at 99 so that the number keeps to two columns: sample 120 shows as 99.
    std::snprintf(sample, sizeof sample, "%02d", cell.sample > 99 ? 99 : cell.sample);
    line.Add(cell.sample == 0 ? ".." : sample,
             style(cell.sample == 0 ? Style::kDim : Style::kSample));
    line.Add(" ", style(Style::kPlain));
  }
  // Command 0 is empty only with parameter 0; with another parameter it is a MOD file's arpeggio
  // and is shown.
  const bool none = cell.command == 0 && cell.parameter == 0;
  line.Add(none ? "..." : tools::EffectHex(cell.command, cell.parameter),
           style(none ? Style::kDim : Style::kEffect));
}

Line MakeRow(const ModuleFacts& m, int pattern, int row, bool current, int cellWidth, int width,
             const Glyphs& g) {
  Line line(width);
  char label[16];
  std::snprintf(label, sizeof label, "%2d%s", row, current ? ">" : " ");
  line.Add(label, current ? Style::kCurrentRow : Style::kDim);
  for (int c = 0; c < m.channels; ++c) {
    line.Add(g.separator, current ? Style::kCurrentRow : Style::kDim);
    AddCell(line, tools::ReadPatternCell(m.bytes, m.summary, pattern, row, c), cellWidth, current);
  }
  return line;
}

}  // namespace

// A channel takes its cell and one column of separator. Eight channels in 80 columns: 3 + 8 * 11 =
// 91 is too wide, 3 + 8 * 8 = 67 fits, so the result is 7.
int PatternCellWidth(int channels, int width) {
  for (const int cell : {kFullCell, kShortCell}) {
    if (kRowLabel + channels * (cell + 1) <= width) return cell;
  }
  return 0;
}

const Line& PatternRows::Row(const ModuleFacts& m, int pattern, int row, bool current,
                             int cellWidth, int width, const Glyphs& g) {
  // The module is not compared: without Clear() on a change of module, the old one's rows would
  // come back for an equal pattern number.
  if (pattern != pattern_ || cellWidth != cellWidth_ || width != width_ || g.unicode != unicode_) {
    pattern_ = pattern;
    cellWidth_ = cellWidth;
    width_ = width;
    unicode_ = g.unicode;
    rows_.assign(2 * kRows, Line(width));
    made_.assign(2 * kRows, false);
  }
  // Row 5 is kept at index 5 plain and at 69 highlighted.
  const size_t at = static_cast<size_t>(row + (current ? kRows : 0));
  if (!made_[at]) {
    rows_[at] = MakeRow(m, pattern, row, current, cellWidth, width, g);
    made_[at] = true;
  }
  return rows_[at];
}

void PatternView(const ViewState& s, int cellWidth, int width, int lines, const Glyphs& g,
                 PatternRows& rows, Frame& out) {
  const ModuleFacts& m = *s.module;
  Line heading(width);
  heading.Add("   ", Style::kDim);
  for (int c = 0; c < m.channels; ++c) {
    heading.Add(g.separator, Style::kDim);
    char label[16];
    std::snprintf(label, sizeof label, "%-*s", cellWidth, ("ch " + std::to_string(c + 1)).c_str());
    heading.Add(label, Style::kDim);
  }
  out.push_back(std::move(heading));

  const int count = lines - 1;
  const int middle = count / 2;
  const SongMoment& now = s.moment;
  const int pattern = now.order >= 0 && now.order < 128 ? m.summary.orders[now.order] : -1;
  for (int i = 0; i < count; ++i) {
    const int row = now.row + i - middle;
    if (!now.rowKnown || row < 0 || row >= kRows) {
      out.emplace_back(width);
      continue;
    }
    out.push_back(rows.Row(m, pattern, row, i == middle, cellWidth, width, g));
  }
}

}  // namespace trombulato::play
