#include "tools/render/render_options.h"

#include <CLI/CLI.hpp>
#include <cstdlib>

#include "tools/common/command_line.h"
#include "tools/render/output_format.h"

namespace trombulato::render {
namespace {

// Whole hertz from 1000 to 384000 (the converter's comfortable range), or "native".
bool ParseRate(const std::string& text, unsigned* rate) {
  // Stored as 0, which cannot clash with a number because the range starts at 1000.
  if (text == "native") {
    *rate = 0;
    return true;
  }
  // The digit test refuses signs, spaces and fractions, which strtoul would skip or stop at. Six
  // characters at most keep the value under 1000000, so it cannot overflow; "0048000" is refused
  // for its length although its value is in range.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
      text.size() > 6) {
    return false;
  }
  const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
  // Values from 0 to 999999 get here: "999" and "384001" fail, while "044100" passes as 44100
  // because base 10 ignores the leading zero.
  if (value < 1000 || value > 384000) return false;
  *rate = static_cast<unsigned>(value);
  return true;
}

}  // namespace

bool TagsIn(SoundFileFormat format, const RenderOptions& options) {
  if (format == SoundFileFormat::kRaw) return false;
  if (options.tags) return *options.tags;
  return format != SoundFileFormat::kWav && format != SoundFileFormat::kAiff;
}

bool ParseRenderOptions(int argc, const char* const* argv, RenderOptions* options,
                        std::string* error) {
  RenderOptions o;
  CLI::App app("trombulato-render");
  tools::SetUpCommandLine(app, o.help, o.version);
  app.add_flag("--info", o.info);
  app.add_flag("--json", o.json);
  app.add_flag("--force", o.force);
  tools::AddVerbosityOptions(app, o.verbosity);
  bool outputGiven = false;
  app.add_option_function<std::string>("-o,--output", [&](const std::string& v) {
    if (v.empty()) throw CLI::ValidationError("-o", "the output name is empty");
    o.output = v;
    outputGiven = true;
  });
  app.add_option_function<std::string>("--format", [&](const std::string& v) {
    o.format = FormatByName(v);
    if (!o.format) {
      throw CLI::ValidationError("--format", "takes one of " + std::string(FormatList()) +
                                                 " (without the dot), not \"" + v + "\"");
    }
  });
  app.add_option_function<std::string>("--rate", [&](const std::string& v) {
    if (!ParseRate(v, &o.rate)) {
      throw CLI::ValidationError(
          "--rate", "takes hertz from 1000 to 384000 or \"native\", not \"" + v + "\"");
    }
  });
  app.add_option_function<std::string>("--resampler", [&](const std::string& v) {
    if (v == "fast") {
      o.resampler = RateMethod::kPolyphase;
    } else if (v == "best") {
      o.resampler = RateMethod::kSoxrVeryHigh;
    } else {
      throw CLI::ValidationError("--resampler", "takes fast or best, not \"" + v + "\"");
    }
  });
  app.add_option_function<std::string>("--quality", [&](const std::string& v) {
    if (v.size() > 2 || v.empty() || v.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(v) > 10) {
      throw CLI::ValidationError("--quality",
                                 "takes 0 (the smallest file) to 10 (the best sound), "
                                 "not \"" +
                                     v + "\"");
    }
    o.quality = std::stoi(v);
  });
  // A pair as GNU and git tools have them: the last one given holds, so that an alias or a
  // script's options can be overridden after them.
  bool tags = false;
  app.add_flag("--tags,!--no-tags", tags);
  app.add_flag("--split-channels", o.splitChannels);
  bool extracting = false;
  app.add_option_function<std::string>("--normalize", [&](const std::string& v) {
    char* end = nullptr;
    const double dbfs = std::strtod(v.c_str(), &end);
    if (v.empty() || *end != '\0' || !(dbfs >= -30 && dbfs <= 0)) {
      throw CLI::ValidationError("--normalize",
                                 "takes the peak in dBFS, -30 to 0 (as -1), not \"" + v + "\"");
    }
    o.normalizeDbfs = dbfs;
  });
  app.add_option_function<std::string>("--extract-samples", [&](const std::string& v) {
    if (v.empty()) throw CLI::ValidationError("--extract-samples", "the folder's name is empty");
    o.extractFolder = v;
    extracting = true;
  });
  app.add_option_function<std::string>("--jobs", [&](const std::string& v) {
    const bool digits =
        !v.empty() && v.size() <= 4 && v.find_first_not_of("0123456789") == std::string::npos;
    const unsigned long n = digits ? std::strtoul(v.c_str(), nullptr, 10) : 0;
    if (n < 1 || n > 1024) {
      throw CLI::ValidationError("--jobs", "takes a count from 1 to 1024, not \"" + v + "\"");
    }
    o.jobs = static_cast<unsigned>(n);
  });
  app.add_option("--trace", o.tracePath);
  app.add_option("--ticks", o.ticksPath);
  tools::AddPlaybackOptions(app, o.playback, tools::PlaybackUse::kRender);
  app.add_option("modules", o.modules);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    *error = tools::CommandLineError(e);
    return false;
  }
  if (app.count("--tags") > 0) o.tags = tags;
  if (!o.help && !o.version) {
    if (o.modules.empty()) {
      *error = "no module given";
      return false;
    }
    if (extracting) {
      const char* other = o.info ? "--info" : outputGiven ? "-o" : nullptr;
      if (other != nullptr) {
        *error = std::string("--extract-samples renders nothing: leave out ") + other;
        return false;
      }
      if (o.modules.size() > 1) {
        *error = "--extract-samples takes one module";
        return false;
      }
    }
    if (o.json && !o.info) {
      *error = "--json goes with --info";
      return false;
    }
    if (o.normalizeDbfs && app.count("--gain") > 0) {
      *error = "--normalize sets the gain itself: leave out --gain";
      return false;
    }
    if (o.info && outputGiven) {
      *error = "--info renders nothing: leave out -o";
      return false;
    }
    // What shapes a render would change nothing --info prints: said rather than ignored.
    for (const char* name :
         {"--start",     "--seek",   "--repeat",         "--seconds", "--gain",
          "--limiter",   "--stereo", "--ultrasnd",       "--format",  "--rate",
          "--resampler", "--trace",  "--ticks",          "--jobs",    "--quality",
          "--mute",      "--solo",   "--split-channels", "--tags",    "--normalize"}) {
      // The pair is one option: named as given last.
      const std::string given = name == std::string("--tags") && !tags ? "--no-tags" : name;
      if (o.info && app.count(name) > 0) {
        *error = "--info renders nothing: leave out " + given +
                 " (the duration it prints is the whole song's, from its start)";
        return false;
      }
      if (extracting && app.count(name) > 0) {
        *error = "--extract-samples renders nothing: leave out " + given;
        return false;
      }
    }
    if (!o.info && !extracting && !outputGiven) {
      *error =
          "no output given (-o FILE, -o DIR/ for several modules, or -o - for standard output)";
      return false;
    }
  }
  *options = o;
  return true;
}

std::string RenderUsage() {
  return std::string(
             "Usage: trombulato-render MODULE... -o OUT [options]\n"
             "   or: trombulato-render --info [--json] MODULE...\n"
             "   or: trombulato-render --extract-samples DIR MODULE\n"
             "Plays tracker modules on the emulated PC and card as fast as the machine can go and\n"
             "writes the sound to files. It plays MOD files: the signatures M.K., FLT4, 6CHN, "
             "8CHN\n"
             "and OCTA, the variants M!K!, 1CHN to 8CHN, 01CH to 08CH, FLT8, CD81, OKTA and TDZ1\n"
             "to TDZ3, and the 15-sample layout; the files of other trackers are refused by "
             "name.\n"
             "\n"
             "Output:\n"
             "  -o, --output OUT     where the sound goes: a file in the format of its ending, a\n"
             "                       folder (DIR/, needed for several modules) for one file per\n"
             "                       module named after it, or - for standard output: raw "
             "samples,\n"
             "                       or with --format a WAV of open length, FLAC, Ogg, Opus or "
             "MP3\n"
             "  --format NAME        the format whatever the ending: wav (RF64 when it may pass\n"
             "                       4 GB), flac, ogg (Vorbis), opus, mp3, aiff or raw (16-bit\n"
             "                       stereo little-endian); the default for a folder is wav\n"
             "  --tags               tag WAV and AIFF too with the module's title, its sample\n"
             "                       names and the program, as FLAC, Ogg, Opus and MP3 are by\n"
             "                       default (a plain WAV or AIFF keeps the canonical header)\n"
             "  --no-tags            no tags in any format (of the two, the last one given holds)\n"
             "  --quality Q          for mp3, ogg and opus: 0 (the smallest file) to 10 (the best\n"
             "                       sound); default: the encoder's own\n"
             "  --split-channels     a file for each channel the module has (and --mute and\n"
             "                       --solo leave heard), that channel alone as it sounds in the\n"
             "                       whole: NAME-ch1.wav, NAME-ch2.wav, ...\n"
             "  --rate HZ            output rate, 1000 to 384000 (default 48000; native keeps the\n"
             "                       chip's own rate); Opus and MP3 take their own rates only\n"
             "  --resampler KIND     fast: the project's exact-ratio filter (default); best:\n"
             "                       libsoxr at its very high quality\n"
             "  --normalize DBFS     the gain that brings the render's peak to DBFS (-30 to 0, as\n"
             "                       -1), found by a first pass of the same render; no --gain\n"
             "  --jobs N             with several modules: render up to N at once (default: one\n"
             "                       per core); the lines still come in the modules' order\n"
             "  --trace FILE         every port access: <ms> <r|w><8|16> 0x<port> 0x<value>\n"
             "  --ticks FILE         the song's state after every tick heard: ms=<interrupts>\n"
             "                       pos= row= (the order position and row the player reads\n"
             "                       next) speed=, then c<N>=<period>,<volume>,<sample>,\n"
             "                       <frequency>,<trigger> for each channel; a log that does\n"
             "                       not begin at the song's beginning (--start, --seek) has a\n"
             "                       first line # that gives order= line=, the row played at its\n"
             "                       first tick, as --start takes it\n"
             "\n"
             "Playing:\n") +
         tools::PlaybackOptionsHelp(tools::PlaybackUse::kRender) +
         "\n"
         "Modules:\n"
         "  --info               print each module's title, format, channels, song length,\n"
         "                       restart position, patterns, duration and samples; no sound\n"
         "  --json               with --info: one JSON object per module, one per line\n"
         "  --extract-samples DIR\n"
         "                       write each sample of one module into DIR as a WAV file,\n"
         "                       NN-name.wav: 16 bits, at the rate the player plays it as C-2,\n"
         "                       with its loop in the file's sampler (smpl) chunk\n"
         "  --force              load a file without a signature even when its header does not\n"
         "                       look like a 15-sample module's\n" +
         tools::VerbosityHelp() +
         "  -h, --help           this text\n"
         "  --version            the program's version\n"
         "\n"
         "SIGINT, SIGTERM, SIGHUP or SIGQUIT end a render early: the file is closed with what\n"
         "was rendered.\n"
         "\n"
         "Exit status:\n"
         "  0    done\n"
         "  1    a module did not load or was refused, or an output could not be written (after\n"
         "       trying every module)\n"
         "  2    a usage error\n"
         "  129  stopped by SIGHUP, 130 by SIGINT, 131 by SIGQUIT, 143 by SIGTERM\n";
}

}  // namespace trombulato::render
