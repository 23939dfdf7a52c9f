#include "tools/play/play_options.h"

#include <string_view>

namespace trombulato::play {

bool ParsePlayOptions(int argc, const char* const* argv, PlayOptions* options, std::string* error) {
  PlayOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--help" || word == "-h") {
      o.help = true;
    } else if (word == "--version") {
      o.version = true;
    } else if (word == "--effects") {
      if (i + 1 >= argc) {
        *error = "--effects needs a folder";
        return false;
      }
      o.effectsDir = argv[++i];
    } else if (word.starts_with("--effects=")) {
      o.effectsDir = std::string(word.substr(10));
    } else if (word.size() > 1 && word[0] == '-') {
      *error = "unknown option " + std::string(word);
      return false;
    } else if (o.module.empty()) {
      o.module = std::string(word);
    } else {
      *error = "more than one module given (" + o.module + ", " + std::string(word) + ")";
      return false;
    }
  }
  if (!o.help && !o.version && o.module.empty()) {
    *error = "no module given";
    return false;
  }
  *options = o;
  return true;
}

const char* PlayUsage() {
  return "usage: trombulato-play MODULE [--effects DIR]\n"
         "Plays a tracker module in real time on the sound device and shows what the player\n"
         "exposes: the playing time and, per channel, level, sample, note and effect.\n"
         "\n"
         "  --effects DIR  load the WAV files of DIR (sorted by name) as sound effects 1..9\n"
         "  --help         this text\n"
         "  --version      the program's version\n"
         "\n"
         "Keys: space pauses and resumes, q quits, 1..9 fire the sound effects.\n"
         "\n"
         "Exit status: 0 after q; 1 when the module or the effects folder cannot be loaded;\n"
         "2 for a wrong command line; 128 + N when signal N ended it (Ctrl-C 130, SIGTERM 143).\n";
}

}  // namespace trombulato::play
