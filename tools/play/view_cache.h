#pragma once
// What one view keeps for the next: the lines of the pattern rows and of the channels, made
// again only when what they show changes (most of a view is what the one before showed).

#include "tools/play/channel_lines.h"
#include "tools/play/pattern_view.h"

namespace trombulato::play {

struct ViewCache {
  PatternRows pattern;
  ChannelRows channels;
  // Forgets everything: another module.
  void Clear() {
    pattern.Clear();
    channels.Clear();
  }
};

}  // namespace trombulato::play
