// sound_facts: measures, on modules built here, what a listener notices beside other module
// players, and prints each figure that docs/how-it-sounds.md states. Everything is rendered through
// the player and the software card in virtual time, by the card rules and at the chip's own rate
// (--rate native) unless said otherwise.
//
//   sound_facts

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/audio/rate_converter.h"
#include "platform/gf1/gf1.h"
#include "platform/host_dos.h"
#include "platform/installed_pc.h"
#include "platform/pc.h"
#include "player/control.h"
#include "player/rules/song_rules.h"
#include "tests/support/fetched_modules.h"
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
Sound Play(std::vector<uint8_t> module, uint64_t ms, SongRuleSet rules = SongRuleSet::kCard) {
  HostDos dos;
  dos.AddMemoryFile("song.mod", std::move(module));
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
    std::fprintf(stderr, "sound_facts: a module did not load\n");
    std::exit(1);
  }
  ChooseSongRules(control, rules);
  StartMusic(control);
  installed.pc.RunMs(ms);
  StopMusic(control);
  installed.pc.SetFrameSink(nullptr);
  return sound;
}

Sound Play(const ModuleBuilder& module, uint64_t ms, SongRuleSet rules = SongRuleSet::kCard) {
  return Play(module.Build(), ms, rules);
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

double Db(double ratio) {
  return 20 * std::log10(ratio);
}
double Dbfs(double level) {
  return Db(level / 32768.0);
}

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

// The level of the strongest frequency within `span` Hz of `hz`: the card's step is a fraction of
// a byte a frame, so a tone lies a little off the frequency worked out for it, and a window
// measured off its peak would read it low.
double PeakToneLevel(const std::vector<double>& x, double rate, double hz, double span = 2) {
  double best = 0;
  for (double f = hz - span; f <= hz + span; f += span / 40) {
    best = std::max(best, ToneLevel(x, rate, f));
  }
  return best;
}

// What is left of the signal without the tone near `hz` (and without DC), as an RMS: the tone's
// frequency found as PeakToneLevel finds it, its cosine and sine fitted by least squares and taken
// out. (Taking the tone's power from the whole signal's would leave an error of the tone's own
// size, far above what a clean sound leaves.)
double RmsWithoutTone(const std::vector<double>& x, double rate, double hz, double span = 2) {
  double freq = hz;
  double best = 0;
  for (double f = hz - span; f <= hz + span; f += span / 400) {
    const double level = ToneLevel(x, rate, f);
    if (level > best) {
      best = level;
      freq = f;
    }
  }
  double mean = 0;
  for (double v : x) mean += v;
  mean /= double(std::max<size_t>(x.size(), 1));
  double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double phase = 2 * kPi * freq * double(i) / rate;
    const double c = std::cos(phase);
    const double sn = std::sin(phase);
    cc += c * c;
    ss += sn * sn;
    cs += c * sn;
    xc += (x[i] - mean) * c;
    xs += (x[i] - mean) * sn;
  }
  const double det = cc * ss - cs * cs;
  const double a = (xc * ss - xs * cs) / det;
  const double b = (xs * cc - xc * cs) / det;
  double sum = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double phase = 2 * kPi * freq * double(i) / rate;
    const double r = x[i] - mean - a * std::cos(phase) - b * std::sin(phase);
    sum += r * r;
  }
  return std::sqrt(sum / double(std::max<size_t>(x.size(), 1)));
}

// Interleaved 16-bit frames of a sound.
std::vector<int16_t> Frames(const std::vector<double>& left, const std::vector<double>& right) {
  std::vector<int16_t> frames;
  for (size_t i = 0; i < left.size(); ++i) {
    frames.push_back(static_cast<int16_t>(left[i]));
    frames.push_back(static_cast<int16_t>(right[i]));
  }
  return frames;
}

// A sound's frames through the tools' rate converter to 48 kHz, as a render gives them to it: a
// millisecond's frames at a time, gathered into batches of 8192.
Sound To48k(const Sound& s, RateMethod method = RateMethod::kDefault) {
  RateConverter converter(48000, method);
  converter.SetGather(8192);
  const std::vector<int16_t> frames = Frames(s.left, s.right);
  std::vector<int16_t> out;
  const size_t step = static_cast<size_t>(s.rate / 1000);
  for (size_t at = 0; at < frames.size() / 2; at += step) {
    const size_t n = std::min(step, frames.size() / 2 - at);
    converter.Push(frames.data() + 2 * at, n, s.rate, out);
  }
  converter.Finish(out);
  Sound c;
  c.rate = 48000;
  for (size_t i = 0; i + 1 < out.size(); i += 2) {
    c.left.push_back(out[i]);
    c.right.push_back(out[i + 1]);
  }
  return c;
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

// Left - right of one channel's sound.
double LeftMinusRight(const Sound& s) {
  return Db(Rms(From(s.left, s.rate, 200)) / std::max(Rms(From(s.right, s.rate, 200)), 1e-9));
}

// A module of `channels` channels ("M.K.", "6CHN", "8CHN") whose channel c holds a looping square.
ModuleBuilder OneChannelOf(int channels, int c) {
  ModuleBuilder b(channels == 8 ? "8CHN" : channels == 6 ? "6CHN" : "M.K.");
  b.Sample(1, Square(64), 64, 0, 32);
  b.Orders({0});
  b.SetCell(0, 0, c, 1, 428);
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
  for (int channels : {6, 8}) {
    std::printf("%d channels, left - right of each:", channels);
    for (int c = 0; c < channels; ++c) {
      std::printf(" %+.1f", LeftMinusRight(Play(OneChannelOf(channels, c), 1000)));
    }
    std::printf(" dB\n");
  }
  {
    // The tracker rules' hard left at half the width, as --like-a-tracker plays it.
    const Sound t = Play(OneChannelOf(4, 0), 1000, SongRuleSet::kTracker);
    std::vector<int16_t> frames = Frames(From(t.left, t.rate, 200), From(t.right, t.rate, 200));
    tools::SoundShaping(tools::Shaping{0, 50}).Apply(frames.data(), frames.size() / 2);
    std::vector<double> l, r;
    for (size_t i = 0; i + 1 < frames.size(); i += 2) {
      l.push_back(frames[i]);
      r.push_back(frames[i + 1]);
    }
    std::printf("tracker rules, channel 0 at --stereo 50: left - right %+.1f dB\n",
                Db(Rms(l) / Rms(r)));
  }
  std::printf("tracker rules, 4 channels, left - right of each:");
  for (int c = 0; c < 4; ++c) {
    const double d = LeftMinusRight(Play(OneChannelOf(4, c), 1000, SongRuleSet::kTracker));
    if (std::isinf(d) || std::fabs(d) > 90) {
      std::printf(" %s", d > 0 ? "left only" : "right only");
    } else {
      std::printf(" %+.1f", d);
    }
  }
  std::printf(" dB\n");
  // The same channel through the tools' stereo separation.
  const Sound s = Play(Channels(Square(64), {0}), 1000);
  for (int percent : {0, 100, 200, 400}) {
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
  // The rate converter's filter rings at the square's edges: a 48 kHz file peaks higher.
  const Sound one48 = To48k(one);
  const Sound four48 = To48k(four);
  std::printf("at 48 kHz: one channel peaks at %.1f dBFS, four in phase at %.1f dBFS\n",
              Dbfs(Peak(From(one48.left, one48.rate, 200))),
              Dbfs(std::max(Peak(From(four48.left, four48.rate, 200)),
                            Peak(From(four48.right, four48.rate, 200)))));
}

// How long one 64-row pattern lasts at speed 6 and `tempo`, by the player's own loop rule: the
// song of two such patterns less the song of one, so the start's delay drops out.
double PatternSeconds(uint8_t tempo, SongRuleSet rules = SongRuleSet::kCard) {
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
    tools::PlaybackOptions options;
    options.rules = rules;
    seconds[patterns - 1] = tools::MeasureSong(module, options).seconds;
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
  for (uint8_t tempo : {127, 102, 64}) {
    const double tracker = 64 * 6 / (tempo * 2.0 / 5.0);
    std::printf("tracker rules, F%02X (%3d BPM): a pattern lasts %.3f s, %+.2f %%\n", tempo, tempo,
                PatternSeconds(tempo, SongRuleSet::kTracker),
                (PatternSeconds(tempo, SongRuleSet::kTracker) / tracker - 1) * 100);
  }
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
    double second = sampleRate + tone;
    while (second > s.rate / 2) second = std::fabs(s.rate - second);
    const double t = PeakToneLevel(x, s.rate, tone);
    const double i1 = PeakToneLevel(x, s.rate, image);
    const double i2 = PeakToneLevel(x, s.rate, second);
    std::printf(
        "period %3d: %.0f bytes a second, tone %.0f Hz, its images at %.0f Hz %.1f dB and at %.0f "
        "Hz %.1f dB below (the two %.1f dB below)\n",
        period, sampleRate, tone, image, Db(t / i1), second, Db(t / i2),
        Db(t / std::hypot(i1, i2)));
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
uint16_t FrequencyAt(const ModuleBuilder& module, uint64_t ms,
                     SongRuleSet rules = SongRuleSet::kCard) {
  HostDos dos;
  dos.AddMemoryFile("song.mod", module.Build());
  InstalledPc installed(dos);
  PlayerControl control(installed.pc.bus(), installed.pc, dos);
  PlayerStartup(control);
  ResetPlayer(control);
  LoadModule(control, ShortString::From("song.mod"));
  ChooseSongRules(control, rules);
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
    const uint16_t tracker = FrequencyAt(b, 200, SongRuleSet::kTracker);
    std::printf("%s: the empty row plays %+.2f semitones from the note (tracker rules: %+.2f)\n",
                c.name, 12 * std::log2(double(fc) / note), 12 * std::log2(double(tracker) / note));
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
    const double fundamental = PeakToneLevel(x, s.rate, tone) / std::sqrt(2.0);
    const double rest = RmsWithoutTone(x, s.rate, tone);
    std::printf("byte after the loop %+4d: all but the tone %.1f dB below it\n", after,
                Db(fundamental / rest));
  }
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Peaks of two fetched songs, rendered as a default render writes them (48 kHz) and at the card's
// own rate; bench/compare-peers prints the peers' for the same files.
void FetchedPeaks() {
  std::printf("\n== peaks of fetched songs (scripts/fetch-modules)\n");
  for (const char* name : {"klovninarki.mod", "4est_fulla3s.mod"}) {
    for (const auto& path : testing::FetchedModules()) {
      if (path.filename() != name) continue;
      const Sound sound = Play(testing::ReadWholeFile(path), 60000);
      const Sound at48 = To48k(sound);
      std::printf("%s, its first minute: peak %.1f dBFS (%.1f dBFS at the card's own rate)\n", name,
                  Dbfs(std::max(Peak(at48.left), Peak(at48.right))),
                  Dbfs(std::max(Peak(sound.left), Peak(sound.right))));
    }
  }
}

void Conversion() {
  std::printf("\n== the rate conversion to 48 kHz\n");
  // A tone at 14 kHz at the card's rate comes out of the converter with an image mirrored about
  // half the card's rate, above what the card itself can make.
  const double rate = double{kChipClockHz} / 20;
  Sound tone;
  tone.rate = rate;
  for (int i = 0; i < int(rate); ++i) {
    const double v = 16000 * std::sin(2 * kPi * 14000 * i / rate);
    tone.left.push_back(v);
    tone.right.push_back(v);
  }
  const Sound out = To48k(tone);
  const std::vector<double> x = From(out.left, out.rate, 100);
  std::printf("a 14000 Hz tone: its image at %.0f Hz, above the card's %.0f Hz, %.1f dB below it\n",
              rate - 14000, rate / 2,
              Db(PeakToneLevel(x, out.rate, 14000) / PeakToneLevel(x, out.rate, rate - 14000)));
  // The cost of --resampler best against the default: ten seconds of a song's frames, each way,
  // the least CPU time of three rounds.
  const Sound song = Play(Channels(Sine(64, 8), {0, 1, 2, 3}), 10000);
  const std::vector<int16_t> frames = Frames(song.left, song.right);
  const size_t step = static_cast<size_t>(song.rate / 1000);
  double best[2] = {1e9, 1e9};
  std::vector<int16_t> converted;
  for (int round = 0; round < 5; ++round) {
    int i = 0;
    for (RateMethod method : {RateMethod::kPolyphase, RateMethod::kSoxrVeryHigh}) {
      RateConverter converter(48000, method);
      converter.SetGather(8192);
      converted.clear();
      converted.reserve(frames.size() * 2);
      const double start = CpuSeconds();
      for (size_t at = 0; at < frames.size() / 2; at += step) {
        converter.Push(frames.data() + 2 * at, std::min(step, frames.size() / 2 - at), song.rate,
                       converted);
      }
      converter.Finish(converted);
      best[i] = std::min(best[i], CpuSeconds() - start);
      if (converted.empty()) std::exit(1);
      ++i;
    }
  }
  std::printf("--resampler best costs %.1f times the default conversion\n", best[1] / best[0]);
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
  Conversion();
  FetchedPeaks();
  return 0;
}
