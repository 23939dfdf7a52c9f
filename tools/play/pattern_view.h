#pragma once
// The pattern rows around the one playing, tracker style: for every channel the note, the sample
// and the effect of each cell, the current row highlighted and kept in the middle as the song
// scrolls on. It shows all the module's channels or nothing: a narrower terminal first loses the
// cells' sample numbers, then the view.

#include "tools/play/song_view.h"

namespace trombulato::play {

// 0 when the view cannot show every channel in `width` columns.
int PatternCellWidth(int channels, int width);

// The lines of one pattern's rows, made once for a pattern and a width and kept while the view
// scrolls through them (25 views a second would otherwise make them anew each time).
class PatternRows {
 public:
  const Line& Row(const ModuleFacts& module, int pattern, int row, bool current, int cellWidth,
                  int width, const Glyphs& glyphs);
  // Forgets them all: another module.
  void Clear() { pattern_ = -1; }

 private:
  int pattern_ = -1;
  int cellWidth_ = 0;
  int width_ = 0;
  bool unicode_ = false;
  std::vector<Line> rows_;  // 64 plain, then 64 highlighted
  std::vector<bool> made_;
};

// `lines` lines into `out`: a heading and the rows.
void PatternView(const ViewState& state, int cellWidth, int width, int lines, const Glyphs& glyphs,
                 PatternRows& rows, Frame& out);

}  // namespace trombulato::play
