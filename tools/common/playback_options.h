#pragma once
// The options the tools that play a song share, with one meaning everywhere: --start, --seek,
// --repeat, --gain, --stereo, --ultrasnd, --mute and --solo (and --seconds for a render). Each
// program adds them to its command line and describes them with the same help lines.

#include <cstdint>
#include <optional>
#include <string>

#include "player/rules/song_rules.h"
#include "tools/common/play_plan.h"
#include "tools/common/sound_shaping.h"

namespace CLI {
class App;
}

namespace trombulato::tools {

// --like-a-tracker: the tracker rules, with the width and level of the module players people have
// (libopenmpt's and the xmp program's pans sound at 3 to 1, a side 6 dB below the middle: half the
// Amiga's hard pans; and 5 to 7 dB louder than the card, measured on the fetched modules).
constexpr int kTrackerLikeStereo = 50;
constexpr double kTrackerLikeGainDb = 6;

struct PlaybackOptions {
  PlayPlan plan;
  double gainDb = 0;
  int stereoPercent = 100;
  std::optional<std::string> ultrasnd;     // replaces the environment's "ULTRASND"
  uint8_t mutedChannels = 0;               // --mute: bit c for channel c + 1
  uint8_t soloChannels = 0;                // --solo: only these are heard (none given: all)
  SongRuleSet rules = SongRuleSet::kCard;  // --rules
  Limiter limiter = Limiter::kAboveUnity;  // --limiter

  Shaping shaping() const { return Shaping{gainDb, stereoPercent, limiter}; }

  // The card voices left out of the sound: channel c plays on voice c.
  uint32_t MutedVoices() const {
    return mutedChannels | (soloChannels != 0 ? uint8_t(~soloChannels) : 0);
  }
};

// A list of channels as --mute and --solo take them, "2,4" or "1-3,8", 1 to 8: bit c for channel
// c + 1. False with the reason.
bool ParseChannelList(const std::string& text, uint8_t* channels, std::string* why);

// What the song is played for. A render is bounded: --seconds gives its length, --seek plays a
// part unheard first, and without --repeat the song plays once. Live, beside something else, the
// music goes on until it is stopped: no length and no seek, and without --repeat (or with -1) the
// song plays for ever. A player plays for a listener in real time: --seek and --repeat as a
// render (the song plays once without --repeat, -1 for ever), and no length.
enum class PlaybackUse { kRender, kLive, kPlayer };

// Adds the options of that use, parsed into `options`.
void AddPlaybackOptions(CLI::App& app, PlaybackOptions& options, PlaybackUse use);

// The value of --ultrasnd in the "ULTRASND" variable's form; false for one that names no port
// where the card can be jumpered.
bool UltrasndValue(const std::string& text, std::string* value);

// Their lines for --help, aligned like the rest of it.
const char* PlaybackOptionsHelp(PlaybackUse use);

}  // namespace trombulato::tools
