#pragma once
// The pattern rows around the one playing, tracker style: for every channel the note, the sample
// and the effect of each cell, the current row highlighted and kept in the middle as the song
// scrolls on. It shows all the module's channels or nothing: a narrower terminal first loses the
// cells' sample numbers, then the view.

#include "tools/play/monitor_view.h"

namespace trombulato::play {

// 0 when the view cannot show every channel in `width` columns.
int PatternCellWidth(int channels, int width);

// `lines` lines: a heading and the rows (at least 2 lines make sense).
Frame PatternView(const ViewState& state, int cellWidth, int width, int lines,
                  const Glyphs& glyphs);

}  // namespace trombulato::play
