#include "tools/render/render_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace trombulato::render {
namespace {

bool ParseSeconds(const std::string& text, double* seconds) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(value) || value <= 0) return false;
  *seconds = value;
  return true;
}

// Whole hertz from 1000 to 384000 (the converter's comfortable range), or "native".
bool ParseRate(const std::string& text, unsigned* rate) {
  if (text == "native") {
    *rate = 0;
    return true;
  }
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
      text.size() > 6) {
    return false;
  }
  const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
  if (value < 1000 || value > 384000) return false;
  *rate = static_cast<unsigned>(value);
  return true;
}

}  // namespace

bool ParseRenderOptions(int argc, const char* const* argv, RenderOptions* options,
                        std::string* error) {
  RenderOptions o;
  bool haveOutput = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    std::string inlineValue;
    bool hasInline = false;
    // "--name=value" is taken as "--name value".
    if (word.starts_with("--")) {
      if (const size_t eq = word.find('='); eq != std::string_view::npos) {
        inlineValue = std::string(word.substr(eq + 1));
        hasInline = true;
        word = word.substr(0, eq);
      }
    }
    auto value = [&](std::string* out) {
      if (hasInline) {
        *out = inlineValue;
        return true;
      }
      if (i + 1 >= argc) {
        *error = std::string(word) + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (word == "--help" || word == "-h") {
      o.help = true;
    } else if (word == "--version") {
      o.version = true;
    } else if (word == "-o" || word == "--output") {
      if (!value(&v)) return false;
      if (v.empty()) {
        *error = "the output name is empty";
        return false;
      }
      o.output = v;
      haveOutput = true;
    } else if (word == "--seconds") {
      if (!value(&v)) return false;
      if (!ParseSeconds(v, &o.seconds)) {
        *error = "--seconds takes a number of seconds above 0, not \"" + v + "\"";
        return false;
      }
    } else if (word == "--rate") {
      if (!value(&v)) return false;
      if (!ParseRate(v, &o.rate)) {
        *error = "--rate takes hertz from 1000 to 384000 or \"native\", not \"" + v + "\"";
        return false;
      }
    } else if (word == "--ultrasnd") {
      if (!value(&v)) return false;
      o.ultrasnd = v;
    } else if (word == "--trace") {
      if (!value(&v)) return false;
      o.tracePath = v;
    } else if (word == "--ticks") {
      if (!value(&v)) return false;
      o.ticksPath = v;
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
  if (!o.help && !o.version) {
    if (o.module.empty()) {
      *error = "no module given";
      return false;
    }
    if (!haveOutput) {
      *error = "no output given (-o FILE, or -o - for standard output)";
      return false;
    }
  }
  *options = o;
  return true;
}

const char* RenderUsage() {
  return "usage: trombulato-render MODULE -o OUT [options]\n"
         "Plays a tracker module on the emulated PC and card as fast as the machine can go and\n"
         "writes the sound to OUT: a WAV file, FLAC when the name ends in .flac, or raw 16-bit\n"
         "stereo little-endian samples on standard output when OUT is -.\n"
         "\n"
         "  -o FILE           where the sound goes\n"
         "  --seconds S       render S seconds (default: until the song comes back to an order\n"
         "                    position and row it has played, at most 30 minutes)\n"
         "  --rate HZ         output rate (default 48000; native keeps the chip's own rate)\n"
         "  --ultrasnd VALUE  the card's base port as the ULTRASND variable gives it\n"
         "  --trace FILE      every port access: <ms> <r|w><8|16> 0x<port> 0x<value>\n"
         "  --ticks FILE      the song's state after every tick\n"
         "  --help            this text\n"
         "  --version         the program's version\n"
         "\n"
         "Exit codes: 0 done, 1 the module did not load or an output could not be written,\n"
         "2 a usage error.\n";
}

}  // namespace trombulato::render
