#pragma once
// What the terminal player shows, fitted to the terminal: a header with the module and where the
// song is, a line per channel (level, sample, note, effect by name and in hex), the pattern rows
// around the one playing, and the keys. What does not fit goes in a fixed order: the pattern view
// first, then columns of the channel lines, then channels (announced as "+N channels"). Nothing
// passes the width, so nothing wraps.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/common/module_info.h"
#include "tools/common/song_session.h"
#include "tools/play/screen_text.h"

namespace trombulato::play {

using tools::SongMoment;

// The characters drawn besides text: Unicode where the terminal's character set is UTF-8.
struct Glyphs {
  bool unicode = false;
  const char* barOn = "#";
  const char* barOff = ".";
  const char* separator = "|";
};
Glyphs GlyphsFor(bool unicode);

// What stays the same while a module plays. The texts are as they may be printed (control
// characters escaped, and ASCII only on a terminal that is not UTF-8).
struct ModuleFacts {
  std::string file;  // the file's name without its folders
  std::string title;
  std::string format;  // "M.K.", "15 samples"
  int channels = 4;
  int songLength = 0;  // order positions played
  std::vector<std::string> sampleNames;
  double duration = 0;   // seconds, by the loop rule for the plan's passes (one if endless)
  bool endless = false;  // --repeat -1: it plays until told otherwise
  std::span<const uint8_t> bytes;  // the file, for the pattern view
  tools::ModuleSummary summary;
};

struct ViewState {
  const ModuleFacts* module = nullptr;
  int index = 0;  // in the playlist, from 0
  int count = 1;
  SongMoment moment;
  bool paused = false;
  bool help = false;
  std::string sound;  // the sound line: what plays (a device) or why nothing is heard
  bool soundProblem = false;
  std::string status;                // the last thing that happened
  std::vector<std::string> effects;  // effect i is fired by key i + 1
  uint32_t muted = 0;                // bit c: channel c + 1 is muted
};

struct ViewCache;

// `cache` keeps lines from one view to the next.
Frame ComposeView(const ViewState& state, int width, int height, const Glyphs& glyphs,
                  ViewCache& cache);

}  // namespace trombulato::play
