/*
 * Turns the words of the command line into a PlayOptions and supplies the help text. The parser is
 * a CLI11 app whose options write into a local PlayOptions, with the options shared between tools
 * added by helpers; the result reaches the caller only when the whole line is accepted. The help
 * is written by hand beside the parser, so a new or changed option has to be entered in both.
 */
#include "tools/play/play_options.h"

#include <CLI/CLI.hpp>

#include "tools/common/command_line.h"

namespace trombulato::play {

// On failure `options` is left as the caller made it, so PlayCommand then reads help and version
// at their defaults, and `error` holds the reason.
bool ParsePlayOptions(int argc, const char* const* argv, PlayOptions* options, std::string* error) {
  // Declared before the app, which keeps references to its fields and fills them in during
  // parse().
  PlayOptions o;
  CLI::App app("trombulato-play");
  tools::SetUpCommandLine(app, o.help, o.version);
  app.add_flag("--force", o.force);
  app.add_flag("-r,--recursive", o.recursive);
  app.add_flag("--shuffle", o.shuffle);
  tools::AddVerbosityOptions(app, o.verbosity);
  // An option function and not a plain binding, so that an empty name can be refused. It runs
  // inside parse(), and the ValidationError it throws is a ParseError, so the catch below reports
  // it like other usage errors.
  app.add_option_function<std::string>("--effects", [&](const std::string& v) {
    // An empty effectsDir means no effects to RunPlayer: without this check, --effects "" would be
    // accepted and quietly ignored.
    if (v.empty()) throw CLI::ValidationError("--effects", "the folder's name is empty");
    o.effectsDir = v;
  });
  tools::AddDeviceOption(app, o.useDevice);
  // Stays unset when the option is not given; RunPlayer then settles the latency by whether an
  // effects folder was named.
  tools::AddLatencyOption(app, o.latency);
  tools::AddPlaybackOptions(app, o.playback, tools::PlaybackUse::kPlayer);
  // A name without dashes makes this positional: the words that belong to no option are collected
  // here in the order given, which is the playing order unless --shuffle is used.
  app.add_option("modules", o.modules);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    *error = tools::CommandLineError(e);
    return false;
  }
  // Checked after parsing and not by marking the option as required, so that --help or --version
  // alone is accepted without a module.
  if (!o.help && !o.version && o.modules.empty()) {
    *error = "no module given";
    return false;
  }
  *options = o;
  return true;
}

// PlayCommand builds this text on each run, before it is known whether it will be shown.
std::string PlayUsage() {
  // The shared parts come from the same helpers' library as the options, with the same kPlayer use
  // as in the parser. The keys listed are those that Session::Handle acts on, and the nine effects
  // match kEffectKeys there.
  return std::string(
             "Usage: trombulato-play MODULE... [options]\n"
             "Plays tracker modules one after the other in real time on the sound device, through\n"
             "the player a resident program would use, and shows what it is doing: the song's\n"
             "title, position and time, each channel's level, sample, note and effect, and the\n"
             "pattern rows around the one playing. It plays MOD files: the signatures M.K., FLT4,\n"
             "6CHN, 8CHN and OCTA, the variants M!K!, 1CHN to 8CHN, 01CH to 08CH, FLT8, CD81, "
             "OKTA\n"
             "and TDZ1 to TDZ3, and the 15-sample layout.\n"
             "\n"
             "Playing:\n") +
         tools::PlaybackOptionsHelp(tools::PlaybackUse::kPlayer) +
         "  --device none        no sound device: the song plays silently on the machine's own\n"
         "                       clock (default: the device SDL opens, or silence if none does)\n"
         "  --latency low|normal low: a short device buffer, so that a key's effect is heard\n"
         "                       within 30 ms, at several times the cost; normal: about 0.1 s\n"
         "                       (default: low with --effects, else normal)\n"
         "  --effects DIR        load the first nine WAV files of DIR (by name) as sound\n"
         "                       effects, fired by the keys 1 to 9\n"
         "  --force              load a file without a signature even when its header does not\n"
         "                       look like a 15-sample module's\n" +
         tools::VerbosityHelp() +
         "  -h, --help           this text\n"
         "  --version            the program's version\n"
         "\n"
         "Playlist:\n"
         "  -r, --recursive      a folder's folders too (a folder gives its *.mod and mod.*\n"
         "                       files in name order)\n"
         "  --shuffle            play the whole list in a random order\n"
         "A MODULE may be a folder, or an .m3u or .m3u8 playlist (its entries one a line,\n"
         "relative to its own folder; lines that start with # are left out).\n"
         "\n"
         "Each module plays once (or as --repeat says) and the next one follows; a module that\n"
         "does not load is skipped with the reason shown.\n"
         "\n"
         "Keys:\n"
         "  space                pause and resume\n"
         "  left, right          ten seconds back or forward\n"
         "  up, down or [, ]     the previous or the next order position\n"
         "  n, p                 the next or the previous module\n"
         "  1 to 9               fire a sound effect\n"
         "  F1 to F8             mute channel 1 to 8, or hear it again (also Shift+1 to 8)\n"
         "  Shift+F1 to F8       hear that channel alone, or all of them again\n"
         "  0                    hear every channel\n"
         "  h or ?               show or hide the keys\n"
         "  q                    quit\n"
         "A seek plays the song unheard in the emulated machine's time up to the new place (a\n"
         "seek back plays it again from its start), so what follows is what playing there\n"
         "gives.\n"
         "\n"
         "Exit status:\n"
         "  0    a module was played\n"
         "  1    no module could be played, or the effects folder could not be used\n"
         "  2    a usage error\n"
         "  129  ended by SIGHUP, 130 by SIGINT, 131 by SIGQUIT, 143 by SIGTERM (the terminal\n"
         "       restored)\n";
}

}  // namespace trombulato::play
