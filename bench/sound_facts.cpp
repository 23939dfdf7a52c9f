// sound_facts: measures, on modules built here, what a listener notices beside other module
// players, and prints each figure that docs/how-it-sounds.md states. Everything is rendered through
// the player and the software card in virtual time, at the chip's own rate unless said otherwise.
//
//   sound_facts

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gf1/gf1.h"
#include "platform/host_dos.h"
#include "platform/installed_pc.h"
#include "platform/pc.h"
#include "player/control.h"
#include "tests/support/module_builder.h"
#include "tools/common/song_duration.h"
#include "tools/common/sound_shaping.h"

namespace trombulato {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Sound {
  std::vector<double> left;
  std::vector<double> right;
  double rate = 0;
};

// Plays the module for `ms` milliseconds of virtual time; the frames the card makes, as they
// come (the card runs 20 voices, so one rate throughout).
Sound Play(const ModuleBuilder& module, uint64_t ms) {
  HostDos dos;
  dos.AddMemoryFile("song.mod", module.Build());
  InstalledPc installed(dos);
  Sound sound;
  installed.pc.SetFrameSink([&](const int16_t* stereo, size_t frames, unsigned divisor) {
    sound.rate = double{kChipClockHz} / divisor;
    for (size_t i = 0; i < frames; ++i) {
      sound.left.push_back(stereo[2 * i]);
      sound.right.push_back(stereo[2 * i + 1]);
    }
  });
  PlayerControl control(installed.pc.bus(), installed.pc, dos);
  PlayerStartup(control);
  ResetPlayer(control);
  LoadModule(control, ShortString::From("song.mod"));
  if (!control.moduleLoaded) {
    std::fprintf(stderr, "sound_facts: a built module did not load\n");
    std::exit(1);
  }
  StartMusic(control);
  installed.pc.RunMs(ms);
  StopMusic(control);
  installed.pc.SetFrameSink(nullptr);
  return sound;
}

// The frames from `fromMs` on.
std::vector<double> From(const std::vector<double>& x, double rate, double fromMs) {
  const size_t first = std::min(x.size(), static_cast<size_t>(fromMs * rate / 1000));
  return {x.begin() + static_cast<std::ptrdiff_t>(first), x.end()};
}

double Rms(const std::vector<double>& x) {
  double sum = 0;
  for (double v : x) sum += v * v;
  return std::sqrt(sum / std::max<size_t>(x.size(), 1));
}

double Peak(const std::vector<double>& x) {
  double peak = 0;
  for (double v : x) peak = std::max(peak, std::fabs(v));
  return peak;
}

double Db(double ratio) { return 20 * std::log10(ratio); }
double Dbfs(double level) { return Db(level / 32768.0); }

// The level of one frequency in the signal (Goertzel, Hann window), as an amplitude.
double ToneLevel(const std::vector<double>& x, double rate, double hz) {
  const size_t n = x.size();
  double re = 0;
  double im = 0;
  double windowSum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n - 1));
    const double phase = 2 * kPi * hz * double(i) / rate;
    re += w * x[i] * std::cos(phase);
    im -= w * x[i] * std::sin(phase);
    windowSum += w;
  }
  return 2 * std::hypot(re, im) / windowSum;
}

// A sample of one cycle of a square wave at full scale, `bytes` long, looping whole.
std::vector<uint8_t> Square(size_t bytes) {
  std::vector<uint8_t> s(bytes);
  for (size_t i = 0; i < bytes; ++i) s[i] = static_cast<uint8_t>(i < bytes / 2 ? 127 : -127);
  return s;
}

// A sine of `cycles` periods in `bytes` bytes at full scale.
std::vector<uint8_t> Sine(size_t bytes, double cycles) {
  std::vector<uint8_t> s(bytes);
  for (size_t i = 0; i < bytes; ++i) {
    s[i] = static_cast<uint8_t>(std::lround(127 * std::sin(2 * kPi * cycles * double(i) / bytes)));
  }
  return s;
}

// One 4-channel pattern whose channels given in `channels` hold a looping sample 1 from row 0.
ModuleBuilder Channels(std::vector<uint8_t> sample, std::initializer_list<int> channels,
                       uint16_t period = 428) {
  ModuleBuilder b("M.K.");
  const auto words = static_cast<uint16_t>(sample.size() / 2);
  b.Sample(1, std::move(sample), 64, 0, words);
  b.Orders({0});
  for (int c : channels) b.SetCell(0, 0, c, 1, period);
  return b;
}

void Pans() {
  std::printf("\n== pans (4 channels, one full-scale looping square at a time)\n");
  for (int c = 0; c < 4; ++c) {
    const Sound s = Play(Channels(Square(64), {c}), 1000);
    const double l = Rms(From(s.left, s.rate, 200));
    const double r = Rms(From(s.right, s.rate, 200));
    std::printf("channel %d: left %.1f dBFS, right %.1f dBFS, left - right %+.1f dB\n", c, Dbfs(l),
                Dbfs(r), Db(l / r));
  }
  // The same channel through the tools' stereo separation.
  const Sound s = Play(Channels(Square(64), {0}), 1000);
  for (int percent : {0, 100, 200}) {
    std::vector<int16_t> frames;
    const std::vector<double> l = From(s.left, s.rate, 200);
    const std::vector<double> r = From(s.right, s.rate, 200);
    for (size_t i = 0; i < l.size(); ++i) {
      frames.push_back(static_cast<int16_t>(l[i]));
      frames.push_back(static_cast<int16_t>(r[i]));
    }
    tools::SoundShaping(tools::Shaping{0, percent}).Apply(frames.data(), l.size());
    std::vector<double> sl, sr;
    for (size_t i = 0; i < l.size(); ++i) {
      sl.push_back(frames[2 * i]);
      sr.push_back(frames[2 * i + 1]);
    }
    std::printf("channel 0 at --stereo %d: left - right %+.1f dB\n", percent,
                Db(Rms(sl) / std::max(Rms(sr), 1e-9)));
  }
}

void Level() {
  std::printf("\n== output level (full-scale looping square at full volume, period 428)\n");
  const Sound one = Play(Channels(Square(64), {0}), 1000);
  const Sound four = Play(Channels(Square(64), {0, 1, 2, 3}), 1000);
  std::printf("one channel: peak %.1f dBFS, RMS %.1f dBFS (louder side)\n",
              Dbfs(Peak(From(one.left, one.rate, 200))), Dbfs(Rms(From(one.left, one.rate, 200))));
  std::printf("four channels in phase: peak %.1f dBFS\n",
              Dbfs(std::max(Peak(From(four.left, four.rate, 200)),
                            Peak(From(four.right, four.rate, 200)))));
}

// How long one 64-row pattern lasts at speed 6 and `tempo`, by the player's own loop rule: the
// song of two such patterns less the song of one, so the start's delay drops out.
double PatternSeconds(uint8_t tempo) {
  double seconds[2] = {};
  for (int patterns = 1; patterns <= 2; ++patterns) {
    ModuleBuilder b("M.K.");
    b.Sample(1, Square(64), 64, 0, 32);
    if (patterns == 1) {
      b.Orders({0});
    } else {
      b.Orders({0, 1});
    }
    b.SetCell(0, 0, 0, 1, 428, 0x0F, tempo);
    b.SetCell(patterns - 1, 63, 1, 0, 0, 0x0C, 0);  // the last pattern is written out too
    tools::ModuleInput module;
    module.path = module.shown = "tempo.mod";
    module.file.bytes = b.Build();
    seconds[patterns - 1] = tools::MeasureSong(module).seconds;
  }
  return seconds[1] - seconds[0];
}

void Tempo() {
  std::printf("\n== tempo (whole ticks a second of the 1 kHz timer)\n");
  // A tracker plays 64 rows at speed 6 in 64 * 6 / (tempo * 2 / 5) seconds.
  for (uint8_t tempo : {125, 127, 150, 102, 64}) {
    const double here = PatternSeconds(tempo);
    const double tracker = 64 * 6 / (tempo * 2.0 / 5.0);
    std::printf("F%02X (%3d BPM): a pattern lasts %.3f s here, %.3f s in a tracker: %+.2f %%\n",
                tempo, tempo, here, tracker, (here / tracker - 1) * 100);
  }
  int worst = 0;
  double worstExcess = 0;
  for (int tempo = 100; tempo <= 255; ++tempo) {
    const double wanted = tempo * 2.0 / 5.0;
    const double excess = wanted / std::floor(wanted) - 1;
    if (excess > worstExcess) {
      worstExcess = excess;
      worst = tempo;
    }
  }
  std::printf("from 100 BPM up the longest is %d BPM: %+.2f %% (whole ticks alone)\n", worst,
              worstExcess * 100);
}

void HighNotes() {
  std::printf("\n== the card's interpolation at high notes\n");
  // A sine of 8 cycles in 64 bytes (an eighth of the sample rate), looping. The card steps through
  // the sample by (FC >> 1) / 512 bytes a frame, FC the period's frequency control value; at the
  // highest notes that is more than a byte a frame, and the sample's own images fold back into the
  // band.
  for (uint16_t period : {428, 214, 113}) {
    const Sound s = Play(Channels(Sine(64, 8), {0}, period), 2000);
    const std::vector<double> x = From(s.left, s.rate, 500);
    const uint32_t c = 3579364u / period;
    const uint32_t fc = (c * 100 + 1515) / 3030;
    const double sampleRate = s.rate * (fc >> 1) / 512.0;
    const double tone = sampleRate / 8;
    // The first image of the tone: the sample rate less the tone, folded about the card's rate.
    double image = sampleRate - tone;
    while (image > s.rate / 2) image = std::fabs(s.rate - image);
    std::printf("period %3d: %.0f bytes a second, tone %.0f Hz, its image at %.0f Hz %.1f dB below\n",
                period, sampleRate, tone, image,
                Db(ToneLevel(x, s.rate, tone) / ToneLevel(x, s.rate, image)));
  }
}

void OneShotEnd() {
  std::printf("\n== a one-shot sample that ends away from zero\n");
  // 200 bytes at +100: the voice stops on its last byte and keeps sounding it; the DC stage takes
  // the step away.
  std::vector<uint8_t> flat(200, 100);
  ModuleBuilder b("M.K.");
  b.Sample(1, flat, 64, 0, 1);
  b.Orders({0});
  b.SetCell(0, 0, 0, 1, 428);
  const Sound s = Play(b, 1000);
  // The note starts in the first tick's voice stage (about 26 ms in) and lasts 200 / 8363 s.
  const double endMs = 26 + 200 * 1000.0 / 8363;
  const std::vector<double> after = From(s.left, s.rate, endMs + 2);
  double level0 = after.empty() ? 0 : after.front();
  size_t half = 0;
  while (half < after.size() && std::fabs(after[half]) > std::fabs(level0) / 2) ++half;
  std::printf("after the end: %.1f dBFS, halved in %.1f ms\n", Dbfs(std::fabs(level0)),
              half * 1000.0 / s.rate);
}

// The channel's frequency control `ms` milliseconds into the song.
uint16_t FrequencyAt(const ModuleBuilder& module, uint64_t ms) {
  HostDos dos;
  dos.AddMemoryFile("song.mod", module.Build());
  InstalledPc installed(dos);
  PlayerControl control(installed.pc.bus(), installed.pc, dos);
  PlayerStartup(control);
  ResetPlayer(control);
  LoadModule(control, ShortString::From("song.mod"));
  StartMusic(control);
  installed.pc.RunMs(ms);
  const uint16_t fc = control.sharedPointers.channels[0].freqControl;
  StopMusic(control);
  return fc;
}

void AfterAnEffectRow() {
  std::printf("\n== the pitch an arpeggio or vibrato row leaves for an empty row after it\n");
  // Row 0 holds a note with the effect, row 1 nothing; speed 6 at 50 ticks a second, so row 1 is
  // read at 140 ms. What it plays, against the note itself.
  const uint16_t note = FrequencyAt(Channels(Square(64), {0}), 200);
  struct Case {
    const char* name;
    uint8_t command, parameter;
  };
  for (const Case c : {Case{"arpeggio 037", 0x0, 0x37}, Case{"vibrato 48F", 0x4, 0x8F}}) {
    ModuleBuilder b = Channels(Square(64), {0});
    b.SetCell(0, 0, 0, 1, 428, c.command, c.parameter);
    const uint16_t fc = FrequencyAt(b, 200);
    std::printf("%s: the empty row plays %+.2f semitones from the note\n", c.name,
                12 * std::log2(double(fc) / note));
  }
}

void ShortLoops() {
  std::printf("\n== a short loop, interpolated across its end\n");
  // A 32-byte loop of one sine cycle, at the start of a 64-byte sample. The card interpolates from
  // the loop's last byte towards the byte after the loop, not towards the loop's first byte: when
  // that byte continues the wave nothing is heard, when it does not every pass clicks.
  for (int after : {0, -127}) {
    std::vector<uint8_t> sample = Sine(32, 1);
    sample.resize(64, static_cast<uint8_t>(after));
    ModuleBuilder b("M.K.");
    b.Sample(1, sample, 64, 0, 16);
    b.Orders({0});
    b.SetCell(0, 0, 0, 1, 428);
    const Sound s = Play(b, 2000);
    const std::vector<double> x = From(s.left, s.rate, 500);
    const uint32_t fc = (3579364u / 428 * 100 + 1515) / 3030;
    const double tone = s.rate * (fc >> 1) / 512.0 / 32;
    const double fundamental = ToneLevel(x, s.rate, tone) / std::sqrt(2.0);
    const double rest = std::sqrt(std::max(0.0, Rms(x) * Rms(x) - fundamental * fundamental));
    std::printf("byte after the loop %+4d: all but the tone %.1f dB below it\n", after,
                Db(fundamental / rest));
  }
}

}  // namespace
}  // namespace trombulato

int main() {
  using namespace trombulato;
  std::printf("The card's frame rate with 20 voices: %.0f Hz\n", double{kChipClockHz} / 20);
  Pans();
  Level();
  Tempo();
  HighNotes();
  OneShotEnd();
  ShortLoops();
  AfterAnEffectRow();
  return 0;
}
