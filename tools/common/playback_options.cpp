/*
 * Registers the shared playback options on a CLI11 app and supplies their help text. Each option's
 * text goes through a small parser that either stores the value in PlaybackOptions or returns a
 * reason, which Add turns into a validation error. The use decides which options exist: a live
 * player has no seek, and only a render has a length. The callbacks write through a reference
 * while the command line is parsed, so the options object must outlive that parse.
 */
#include "tools/common/playback_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "tools/common/sound_shaping.h"

namespace trombulato::tools {
namespace {

// A decimal number, all of the text, finite.
bool Decimal(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  *value = std::strtod(text.c_str(), &end);
  // strtod reports a value out of range through errno, which is why it is cleared first. It stops
  // quietly at trailing text, so the end must be reached, and it accepts "inf" and "nan", which
  // the last test refuses.
  return errno == 0 && *end == '\0' && std::isfinite(*value);
}

// An option whose value is checked by `take`, which returns the reason it is refused or "".
template <typename Take>
void Add(CLI::App& app, const std::string& name, Take take) {
  // The callback runs during parsing, long after this function has returned, so it holds copies of
  // the name and of the checker.
  app.add_option_function<std::string>(name,
                                       [take, name](const std::string& text) {
                                         const std::string why = take(text);
                                         // CLI11 expects a refused value as an exception; thrown
                                         // here, it carries the option's name with the reason.
                                         if (!why.empty()) throw CLI::ValidationError(name, why);
                                       })
      ->type_name("");
}

}  // namespace

// The card's jumpers offer 0x210 to 0x260. A port written alone, as a number (0x240) or as the
// jumpers and the variable write it (240), is given to the player in the variable's own form with
// the usual channels; that form itself (240,1,1,7,5: port, DMA, DMA, IRQ, IRQ) is taken as it is.
bool UltrasndValue(const std::string& text, std::string* value) {
  std::string_view port = text;
  if (port.starts_with("0x") || port.starts_with("0X")) port.remove_prefix(2);
  const size_t comma = port.find(',');
  const bool variableForm = comma != std::string_view::npos;
  if (variableForm) {
    // The sizes differ only when a 0x prefix was removed above.
    if (port.size() != text.size()) return false;  // 0x240,1 is neither form
    // Starts at the comma itself, so the loop also checks that something follows the first one.
    const std::string_view channels = port.substr(comma);
    for (size_t i = 0; i < channels.size(); ++i) {
      const bool separator = channels[i] == ',';
      const bool digit = channels[i] >= '0' && channels[i] <= '9';
      // Commas between digits: "240,1,1,7,5", never "240,", "240,,1" or "240,a".
      if (!(separator ? i + 1 < channels.size() && channels[i + 1] != ',' : digit)) return false;
    }
    port = port.substr(0, comma);
  }
  // Exactly three characters, 210 to 260 in steps of 10 hexadecimal: 240 passes, while 270, 245
  // and 2A0 do not.
  if (port.size() != 3 || port[0] != '2' || port[1] < '1' || port[1] > '6' || port[2] != '0') {
    return false;
  }
  *value = variableForm ? text : std::string(port) + ",1,1,7,5";
  return true;
}

// Collects the bits in a local and stores them only when the whole list is good, so a refused list
// leaves the caller's channels as they were. "1-3,8" gives 0x07 for the range and 0x80 for the 8,
// together 0x87. A channel named twice just sets its bit again.
bool ParseChannelList(const std::string& text, uint8_t* channels, std::string* why) {
  uint8_t bits = 0;
  size_t at = 0;
  const auto refuse = [&] {
    *why = "takes channels 1 to 8, as 2,4 or 1-3, not \"" + text + "\"";
    return false;
  };
  for (;;) {
    // With no further comma, find returns npos and the minimum turns that into the end of the
    // text.
    const size_t end = std::min(text.find(',', at), text.size());
    const std::string part = text.substr(at, end - at);
    const size_t dash = part.find('-');
    const std::string first = part.substr(0, dash);
    // A lone channel is a range of one. "1-2-3" splits at its first dash, and the "2-3" left over
    // is refused as no single digit.
    const std::string last = dash == std::string::npos ? first : part.substr(dash + 1);
    // 0 stands for anything but one digit from 1 to 8, so "10", "9" and an empty string are all
    // refused.
    const auto channel = [](const std::string& t) {
      return t.size() == 1 && t[0] >= '1' && t[0] <= '8' ? t[0] - '0' : 0;
    };
    const int from = channel(first);
    const int to = channel(last);
    // Also catches an empty text, a doubled comma and a trailing one, each of which leaves an
    // empty part. A range must not run backwards: "3-1" is refused.
    if (from == 0 || to == 0 || to < from) return refuse();
    for (int c = from; c <= to; ++c) bits = static_cast<uint8_t>(bits | 1u << (c - 1));
    if (end == text.size()) break;
    at = end + 1;
  }
  *channels = bits;
  return true;
}

void AddPlaybackOptions(CLI::App& app, PlaybackOptions& o, PlaybackUse use) {
  const bool render = use == PlaybackUse::kRender;
  const bool seek = use != PlaybackUse::kLive;
  // Music beside something else goes on until it is stopped, unless --repeat gives a count.
  if (use == PlaybackUse::kLive) {
    // Set as if --repeat -1 had been given, so that Passes() returns 0. Without it a live song
    // would end after one pass, as its plan has no length.
    o.plan.repeatGiven = true;
    o.plan.repeat = -1;
  }
  // Before the options it sets, so that those given beside it are taken over it.
  app.add_flag_callback("--like-a-tracker", [&o] {
    o.rules = SongRuleSet::kTracker;
    o.stereoPercent = kTrackerLikeStereo;
    o.gainDb = kTrackerLikeGainDb;
  });
  Add(app, "--rules", [&o](const std::string& text) {
    const std::optional<SongRuleSet> rules = SongRuleSetNamed(text);
    if (!rules) return "takes card or tracker, not \"" + text + "\"";
    o.rules = *rules;
    return std::string();
  });
  Add(app, "--start", [&o](const std::string& text) {
    std::string why;
    return ParseStart(text, &o.plan, &why) ? std::string() : why;
  });
  if (seek) {
    Add(app, "--seek", [&o](const std::string& text) {
      double v = 0;
      // Decimal has already refused NaN, which would slip through both comparisons.
      if (!Decimal(text, &v) || v < 0 || v > kLongestSeconds) {
        return "takes seconds from 0 to 86400, not \"" + text + "\"";
      }
      o.plan.seekSeconds = v;
      return std::string();
    });
  }
  Add(app, "--repeat", [&o](const std::string& text) {
    double v = 0;
    // The floor test refuses fractions such as 1.5, and with the lower bound it leaves -1 as the
    // only negative count. The cast below is therefore exact.
    if (!Decimal(text, &v) || v != std::floor(v) || v < -1 || v > 1000) {
      return "takes a count from 0 to 1000, or -1 for no end, not \"" + text + "\"";
    }
    o.plan.repeatGiven = true;
    o.plan.repeat = static_cast<int>(v);
    return std::string();
  });
  Add(app, "--gain", [&o](const std::string& text) {
    double v = 0;
    if (!Decimal(text, &v) || v < kLowestGainDb || v > kHighestGainDb) {
      return "takes decibels from -60 to 40, not \"" + text + "\"";
    }
    o.gainDb = v;
    return std::string();
  });
  Add(app, "--stereo", [&o](const std::string& text) {
    double v = 0;
    // Whole percentages only, because the value is kept as an int.
    if (!Decimal(text, &v) || v != std::floor(v) || v < 0 || v > kWidestStereo) {
      return "takes a percentage from 0 to 400, not \"" + text + "\"";
    }
    o.stereoPercent = static_cast<int>(v);
    return std::string();
  });
  Add(app, "--limiter", [&o](const std::string& text) {
    if (text == "on") {
      o.limiter = Limiter::kOn;
    } else if (text == "off") {
      o.limiter = Limiter::kOff;
    } else {
      return "takes on or off, not \"" + text + "\"";
    }
    return std::string();
  });
  Add(app, "--ultrasnd", [&o](const std::string& text) {
    std::string value;
    if (!UltrasndValue(text, &value)) {
      return "takes a card port from 0x210 to 0x260 (0x240, 240 or 240,1,1,7,5), not \"" + text +
             "\"";
    }
    // Holds the variable's form whichever way the port was written: 0x240 is stored as
    // 240,1,1,7,5.
    o.ultrasnd = value;
    return std::string();
  });
  Add(app, "--mute", [&o](const std::string& text) {
    std::string why;
    return ParseChannelList(text, &o.mutedChannels, &why) ? std::string() : why;
  });
  // Kept apart from the muted channels and joined with them in MutedVoices(). With --solo 1-3 and
  // --mute 2 the mask is 0xF8 | 0x02 = 0xFA, which leaves channels 1 and 3 heard.
  Add(app, "--solo", [&o](const std::string& text) {
    std::string why;
    return ParseChannelList(text, &o.soloChannels, &why) ? std::string() : why;
  });
  if (render) {
    Add(app, "--seconds", [&o](const std::string& text) {
      double v = 0;
      // 0 is refused here, unlike for --seek, because a plan with 0 seconds means that no length
      // was given.
      if (!Decimal(text, &v) || v <= 0 || v > kLongestSeconds) {
        return "takes seconds above 0, up to 86400 (a day), not \"" + text + "\"";
      }
      o.plan.seconds = v;
      return std::string();
    });
  }
}

// The texts are put together once, on the first call, and are static, so the returned pointer
// stays valid. The ranges, defaults and preset values in them are written out by hand: a change to
// a limit checked above, or to kTrackerLikeStereo or kTrackerLikeGainDb, must be repeated here.
const char* PlaybackOptionsHelp(PlaybackUse use) {
  static const char kLength[] =
      "  --seconds S          render S seconds of sound, at most 86400 (a day); without it the\n"
      "                       render ends where the song comes back to an order position and\n"
      "                       row it has played (at most 30 minutes for each pass)\n";
  static const char kPreset[] =
      "  --like-a-tracker     --rules tracker --stereo 50 --gain 6: the width and level that\n"
      "                       module players give, with the song as trackers play it (options\n"
      "                       given beside it are taken over it)\n";
  static const char kRules[] =
      "  --rules card|tracker the rules the song plays by: the card's own (the default, the\n"
      "                       launcher's), or the tracker's: pattern loops and delays, the\n"
      "                       tempo at its exact rate, vibrato and arpeggio back on the note,\n"
      "                       tremolo, waveforms, glissando, finetune and the song's pans\n";
  static const char kStart[] =
      "  --start ORDER[:ROW]  start at this order position and row (from 0; trombulato-ctl\n"
      "                       status gives them as order= line=), reached by playing the song\n"
      "                       unheard from its beginning (straight there, said, where it never\n"
      "                       gets there); a pass from it ends where the song goes back\n";
  static const char kSeek[] =
      "  --seek S             play S seconds unheard first; the sound begins in the state\n"
      "                       playing that long leaves\n";
  static const char kRepeatRender[] =
      "  --repeat N           play the song N more times after the first, counted by the same\n"
      "                       rule that ends it; -1: until --seconds, or 30 minutes\n";
  static const char kRepeatLive[] =
      "  --repeat N           play the song N more times after the first, counted by the rule\n"
      "                       that ends a render, then stop the music; -1 (the default): for\n"
      "                       ever\n";
  static const char kRepeatPlayer[] =
      "  --repeat N           play the song N more times after the first, counted by the rule\n"
      "                       that ends a render, before the next module; -1: for ever\n";
  static const char kSound[] =
      "  --gain DB            amplify (or soften) the card's sound, -60 to 40 dB (default 0)\n"
      "  --limiter on|off     round off what a raised level would clip (a soft knee from -4\n"
      "                       dBFS that stays below -1 dBFS); on whenever --gain is above 0\n"
      "                       dB, off: the levels exact, clipping at full scale\n"
      "  --stereo PERCENT     stereo separation: 0 mono, 100 the card's own pans (default),\n"
      "                       up to 400\n"
      "  --ultrasnd PORT      the card's port, where a real one can be jumpered: 0x210 to\n"
      "                       0x260, written 0x240, 240 or in the ULTRASND variable's own\n"
      "                       form 240,1,1,7,5 (default: the variable's, else 0x220)\n"
      "  --mute LIST          silence these channels (1 to 8: 2,4 or 1-3) at the card's\n"
      "                       volume; the others sound exactly as without it\n"
      "  --solo LIST          only these channels are heard (with --mute: less those)\n";
  static const std::string kRender =
      std::string(kLength) + kPreset + kRules + kStart + kSeek + kRepeatRender + kSound;
  static const std::string kLive = std::string(kPreset) + kRules + kStart + kRepeatLive + kSound;
  static const std::string kPlayer =
      std::string(kPreset) + kRules + kStart + kSeek + kRepeatPlayer + kSound;
  switch (use) {
    case PlaybackUse::kRender: return kRender.c_str();
    case PlaybackUse::kLive: return kLive.c_str();
    case PlaybackUse::kPlayer: return kPlayer.c_str();
  }
  // Reached only by a value outside the three enumerators.
  return kRender.c_str();
}

}  // namespace trombulato::tools
