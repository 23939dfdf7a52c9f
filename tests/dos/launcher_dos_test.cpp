// TROMBULA.COM in DOSBox: the launcher's sequence on an emulated PC with DOS and an UltraSound
// whose emulation nobody here wrote, heard through a recording of DOSBox's sound. The card sits
// at 0x240, so the program finds it only through ULTRASND. Each case is one DOSBox run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/dosbox_rig.h"
#include "tests/support/fetched_modules.h"
#include "tests/support/module_builder.h"
#include "tests/support/program_run.h"
#include "tests/support/sound_measures.h"
#include "tools/make-demo/demo_song.h"

namespace trombulato::testing {
namespace {

namespace fs = std::filesystem;

constexpr double kWindow = 0.02;  // the envelope's window: 20 ms
constexpr double kSilentDbfs = -60;
constexpr double kAudioLatency = 0.5;  // DOSBox's mixer and the sound server's buffers
const std::string kBanner = "TRoMBuLaTo By QuiRKo\r\n";
const std::string kClosing =
    "organiza bazza lel\x93v\x94"
    "da demt\xA2!?\r\n\r\n";

#define REQUIRE_DOS_TOOLS()                                                           \
  do {                                                                                \
    const std::string missing = MissingDosPackages();                                 \
    ASSERT_EQ(missing, "") << "the DOS tests need these Debian packages: " << missing \
                           << " (scripts/setup installs them)";                       \
  } while (0)

// The loudest 20 ms window between two times of the sound, in dBFS.
double Loudest(const Sound& sound, double from, double to) {
  double loudest = -200;
  for (double level : Envelope(sound, kWindow, from, to - from)) {
    loudest = std::max(loudest, Dbfs(level));
  }
  return loudest;
}

// The share of 100 ms windows between two times whose level reaches `dbfs`.
double AudibleShare(const Sound& sound, double from, double to, double dbfs) {
  const std::vector<double> levels = Envelope(sound, 0.1, from, to - from);
  if (levels.empty()) return 0;
  const auto audible =
      std::count_if(levels.begin(), levels.end(), [dbfs](double l) { return Dbfs(l) >= dbfs; });
  return double(audible) / levels.size();
}

// Silence from the launcher's end (its output reaching the recording a little later) to the end
// of DOSBox's run, of which the recorder keeps 3 s after the launcher; the recording goes on a
// little past DOSBox's end.
void ExpectSilenceAfter(const DosOutcome& out, double launcherEnd) {
  const double from = launcherEnd + kAudioLatency, to = out.recording.seconds() - 0.5;
  EXPECT_GE(to - from, 0.8) << "too little of the time after the launcher was recorded";
  EXPECT_LT(Loudest(out.recording, from, to), kSilentDbfs);
}

std::string ChildLines(int seconds) {
  std::string lines;
  for (int i = 1; i <= seconds; ++i) {
    lines += "child line " + std::to_string(i) + " of " + std::to_string(seconds) + "\r\n";
  }
  return lines;
}

// The module rendered by trombulato-render, as the DOS tests compare it (48 kHz).
Sound Render(const std::vector<uint8_t>& module, double seconds) {
  char name[] = "/tmp/trombulato-dos-render-XXXXXX";
  if (::mkdtemp(name) == nullptr) return {};
  const fs::path folder = name;
  {
    std::ofstream(folder / "module.mod", std::ios::binary)
        .write(reinterpret_cast<const char*>(module.data()), std::streamsize(module.size()));
  }
  ProgramRun render(
      TROMBULATO_BINARY_DIR "/tools/render/trombulato-render", folder, {}, -1,
      {"module.mod", "-o", "render.wav", "--seconds", std::to_string(seconds), "--rate", "48000"});
  render.Wait(120);
  Sound sound = ReadWav(folder / "render.wav");
  std::error_code error;
  fs::remove_all(folder, error);
  return sound;
}

const RunLogLine* Line(const DosOutcome& out, const std::string& word) {
  for (const RunLogLine& l : out.runLog) {
    if (l.word == word) return &l;
  }
  return nullptr;
}

// The run's two RUN.LOG lines, with the launcher's exit code 0.
#define EXPECT_LAUNCHER_EXITED_0(out, before, after)                       \
  const RunLogLine* before = Line(out, "before");                          \
  const RunLogLine* after = Line(out, "after");                            \
  ASSERT_NE(before, nullptr) << "the recorder did not start the launcher"; \
  ASSERT_NE(after, nullptr) << "the launcher did not return";              \
  EXPECT_EQ(after->exitCode, 0)

TEST(DosLauncher, TheDemoAndTheChildInOrderWithMusicThenSilence) {
  REQUIRE_DOS_TOOLS();
  DosRun run;
  run.files = {{"data001.dat", demo::DemoModuleBytes()}};
  run.childSeconds = 4;
  const DosOutcome out = RunInDosBox(run);
  ASSERT_EQ(out.problem, "");
  EXPECT_LAUNCHER_EXITED_0(out, before, after);

  // The banner, the screen cleared for the music, the child's lines, cleared again, the closing
  // line and an empty line.
  EXPECT_EQ(out.screen, kBanner + "\f" + ChildLines(4) + "\f" + kClosing);

  // The child starts after the 4000 ms wait. While the music plays the BIOS clock gets every 55th
  // of 1000.15 interrupts a second: 4000 ms are 72.7 of its ticks, so at least 72 whole ones.
  ASSERT_TRUE(out.child.ran);
  EXPECT_GE(out.child.startTicks - before->ticks, 72u);
  EXPECT_LE(out.child.startTicks - before->ticks, 80u);  // and not much later
  // The BIOS clock keeps time with the wall clock over the whole run.
  const double biosSeconds = (after->ticks - before->ticks) / kBiosTicksPerSecond;
  const double wallSeconds = after->wallSeconds - before->wallSeconds;
  EXPECT_NEAR(biosSeconds / wallSeconds, 1.0, 0.10)
      << biosSeconds << " s by the BIOS clock, " << wallSeconds << " s on the wall clock";

  // Music from the start, all along the wait and the child's run; silence after the closing line.
  const double onset = FirstSound(out.recording, -50);
  EXPECT_GE(onset, before->wallSeconds - 0.1);
  EXPECT_LE(onset, before->wallSeconds + 1.0);
  EXPECT_GE(AudibleShare(out.recording, onset, after->wallSeconds - 0.3, kSilentDbfs), 0.9);
  ExpectSilenceAfter(out, after->wallSeconds);
}

// A module played in DOSBox and rendered by trombulato-render, the two lined up: `shift` is the
// time in the recording where the render's start falls, found by the envelopes of their first
// `seconds` (the recorded one searched from just before the launcher on, up to 3 s later).
struct Played {
  DosOutcome out;
  Sound render;
  std::vector<double> rendered;  // the render's envelope over `seconds`
  std::vector<double> recorded;  // the recording's from `shift` on, as long
  double shift = 0;
};

void PlayBesideTheRender(const std::vector<uint8_t>& module, int childSeconds, double seconds,
                         Played* p) {
  DosRun run;
  run.files = {{"data001.dat", module}};
  run.childSeconds = childSeconds;
  p->out = RunInDosBox(run);
  ASSERT_EQ(p->out.problem, "");
  EXPECT_LAUNCHER_EXITED_0(p->out, before, after);
  p->render = Render(module, seconds + 1);
  ASSERT_GT(p->render.seconds(), seconds + 0.9);
  p->rendered = Envelope(p->render, kWindow, 0, seconds);
  const double from = std::max(0.0, before->wallSeconds - 0.5);
  const std::vector<double> recorded = Envelope(p->out.recording, kWindow, from, seconds + 3);
  const int lag = BestLag(p->rendered, recorded, int(3 / kWindow));
  p->shift = from + lag * kWindow;
  p->recorded.assign(recorded.begin() + lag, recorded.end());
  ASSERT_GE(p->recorded.size(), p->rendered.size()) << "the recording is too short";
  p->recorded.resize(p->rendered.size());
}

// Single notes, each a looped sine at one period with a short rest after it: their pitch in
// DOSBox's recording against trombulato-render's render of the same module.
TEST(DosLauncher, NotesSoundAtTheRenderedPitch) {
  REQUIRE_DOS_TOOLS();
  constexpr int kCycle = 32;  // bytes per cycle of the sample
  std::vector<uint8_t> sine(kCycle * 4);
  for (size_t i = 0; i < sine.size(); ++i) {
    sine[i] = static_cast<uint8_t>(std::lround(100 * std::sin(2 * M_PI * i / kCycle)));
  }
  const uint16_t periods[] = {428, 214, 320, 170};
  constexpr int kRowsPerNote = 12;  // 1.44 s at speed 6: 10 rows sounding, 2 rows of rest
  ModuleBuilder module;
  module.Sample(1, sine, 64, 0, static_cast<uint16_t>(sine.size() / 2));
  module.Orders({0});
  for (int n = 0; n < 4; ++n) {
    module.SetCell(0, n * kRowsPerNote, 0, 1, periods[n]);
    module.SetCell(0, n * kRowsPerNote + 10, 0, 0, 0, 0xC, 0);  // volume 0
  }
  Played p;
  ASSERT_NO_FATAL_FAILURE(PlayBesideTheRender(module.Build(), 3, 6, &p));  // the rests line them up
  constexpr double kNoteSeconds = kRowsPerNote * 6 / 50.0;
  for (int n = 0; n < 4; ++n) {
    const double start = n * kNoteSeconds + 0.25, end = n * kNoteSeconds + 1.0;
    const double expected = ToneFrequency(p.render, start, end);
    const double heard = ToneFrequency(p.out.recording, p.shift + start, p.shift + end);
    ASSERT_GT(expected, 0);
    std::printf("period %u: %.2f Hz recorded, %.2f Hz rendered\n", periods[n], heard, expected);
    EXPECT_NEAR(heard / expected, 1.0, 0.01) << "period " << periods[n] << ": " << heard
                                             << " Hz recorded, " << expected << " Hz rendered";
  }
}

// The recording's envelope (RMS per 20 ms) against the render's, over 10 s from the aligned
// start.
void ExpectEnvelopeLikeTheRender(const std::vector<uint8_t>& module) {
  Played p;
  ASSERT_NO_FATAL_FAILURE(PlayBesideTheRender(module, 9, 10, &p));
  const double r = Correlation(p.rendered, p.recorded);
  EXPECT_GE(r, 0.9) << "aligned at " << p.shift << " s";
  std::printf("envelope correlation %.3f\n", r);
}

TEST(DosLauncher, AFetchedFourChannelModuleHasTheRenderedEnvelope) {
  REQUIRE_DOS_TOOLS();
  const fs::path module =
      FetchedModulesDir() / "tecnoballz-data/usr/share/games/tecnoballz/musics/tecnoballz.mod";
  ASSERT_TRUE(fs::exists(module)) << MissingModulesMessage();
  ExpectEnvelopeLikeTheRender(ReadWholeFile(module));
}

// Eight channels, the fetched modules having four only: a built song whose level moves (notes
// coming in turn on each channel, short and long, loud and soft, half of the channels resting
// for a while), since a dense song of even level leaves an envelope of little but beats. (The
// six-channel demo is such a song: its recording keeps within 10 % of the render's level times
// 1.28 over every 100 ms, yet their envelopes correlate at 0.7 to 0.8 only.)
std::vector<uint8_t> EightChannelSong() {
  std::vector<uint8_t> sine(128), hit(3000);
  for (size_t i = 0; i < sine.size(); ++i) {
    sine[i] = static_cast<uint8_t>(std::lround(90 * std::sin(2 * M_PI * i / 32)));
  }
  uint32_t noise = 12345;
  for (size_t i = 0; i < hit.size(); ++i) {
    noise = noise * 1103515245 + 12345;
    const double decay = std::exp(-double(i) / 700);
    hit[i] = static_cast<uint8_t>(int8_t(int((noise >> 16) % 200) - 100) * decay);
  }
  const uint16_t periods[] = {428, 381, 339, 320, 285, 254, 226, 214};
  ModuleBuilder m("8CHN");
  m.Sample(1, sine, 64, 0, static_cast<uint16_t>(sine.size() / 2));
  m.Sample(2, hit, 64);
  m.Orders({0, 1});
  for (int pattern = 0; pattern < 2; ++pattern) {
    for (int row = 0; row < 64; ++row) {
      for (int c = 0; c < 8; ++c) {
        if (pattern == 1 && c >= 4 && row < 32) continue;  // half of the channels rest
        const int beat = (row + 2 * c) % 8;
        if (beat == 0) {
          m.SetCell(pattern, row, c, uint8_t(c % 2 ? 2 : 1), periods[(row / 8 + c) % 8], 0xC,
                    uint8_t(16 + 6 * c));
        } else if (beat == 3 && c % 2 == 0) {
          m.SetCell(pattern, row, c, 0, 0, 0xC, 0);
        }
      }
    }
  }
  return m.Build();
}

TEST(DosLauncher, AnEightChannelSongHasTheRenderedEnvelope) {
  REQUIRE_DOS_TOOLS();
  ExpectEnvelopeLikeTheRender(EightChannelSong());
}

TEST(DosLauncher, WithoutUltrasndTheDefaultPortMissesTheCard) {
  REQUIRE_DOS_TOOLS();
  DosRun run;
  run.files = {{"data001.dat", demo::DemoModuleBytes()}};
  run.ultrasnd = "";  // the card stays at 0x240; the program takes 0x220
  const DosOutcome out = RunInDosBox(run);
  ASSERT_EQ(out.problem, "");
  EXPECT_LAUNCHER_EXITED_0(out, before, after);
  EXPECT_TRUE(out.child.ran);
  EXPECT_EQ(out.screen, kBanner + "\f" + ChildLines(2) + "\f" + kClosing);
  EXPECT_LT(Loudest(out.recording, 0, out.recording.seconds()), kSilentDbfs);
}

// A module that does not load: the sequence goes on, in silence, and leaves DOS's memory as it
// was.
struct FailedLoad {
  const char* name;
  std::vector<uint8_t> module;  // empty: no data001.dat
  const char* command;          // how the recorder is started
  // The paragraphs free for the launcher and its blocks, as the recorder finds them before it:
  // at least and below (0: not looked at).
  uint32_t freeAtLeast = 0;
  uint32_t freeBelow = 0;
};

// The largest module's patterns: 8 channels x 256 patterns x 256 bytes, in paragraphs; and the
// launcher's own block with its copy of the environment, in paragraphs at most.
constexpr uint32_t kLargestPatterns = 32768;
constexpr uint32_t kLauncherAtMost = 2100;
constexpr uint32_t kScratch = 4096;

std::vector<uint8_t> Text(const std::string& text) {
  return {text.begin(), text.end()};
}

// 256 patterns of 8 channels: 512 KB of pattern data.
std::vector<uint8_t> LargestModule() {
  ModuleBuilder m("8CHN");
  m.Order(0, 255).SongLength(1);
  m.Sample(1, std::vector<uint8_t>(2000, 0x40), 64);
  return m.Build();
}

void PrintTo(const FailedLoad& c, std::ostream* os) {
  *os << c.name;
}

class DosFailedLoad : public ::testing::TestWithParam<FailedLoad> {};

TEST_P(DosFailedLoad, SilentChildRunsAndMemoryIsAsBefore) {
  REQUIRE_DOS_TOOLS();
  const FailedLoad& c = GetParam();
  DosRun run;
  if (!c.module.empty()) run.files = {{"data001.dat", c.module}};
  run.commands = {c.command};
  const DosOutcome out = RunInDosBox(run);
  ASSERT_EQ(out.problem, "");
  EXPECT_LAUNCHER_EXITED_0(out, before, after);
  EXPECT_TRUE(out.child.ran);
  EXPECT_EQ(out.screen, kBanner + "\f" + ChildLines(2) + "\f" + kClosing);
  EXPECT_LT(Loudest(out.recording, 0, out.recording.seconds()), kSilentDbfs);
  EXPECT_EQ(after->freeParagraphs, before->freeParagraphs);
  // The memory held beside the recorder leaves the room the case is about.
  if (c.freeAtLeast != 0) {
    EXPECT_GE(before->freeParagraphs, c.freeAtLeast);
  }
  if (c.freeBelow != 0) {
    EXPECT_LT(before->freeParagraphs, c.freeBelow);
  }
}

// LOADFIX (DOSBox's own) holds memory while the recorder runs: 128 KB leave too little for the
// 512 KB of patterns; 48 KB leave room for them but not for the 64 KB the samples pass through.
INSTANTIATE_TEST_SUITE_P(
    Cases, DosFailedLoad,
    ::testing::Values(FailedLoad{"missing", {}, "RUNLOG.COM"},
                      FailedLoad{"not_a_module", Text("This is no module.\r\n"), "RUNLOG.COM"},
                      FailedLoad{"patterns_beyond_memory", LargestModule(),
                                 "LOADFIX -128 RUNLOG.COM", 0, kLargestPatterns},
                      FailedLoad{"no_room_for_the_samples", LargestModule(),
                                 "LOADFIX -48 RUNLOG.COM", kLargestPatterns + kLauncherAtMost,
                                 kLargestPatterns + kScratch}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DosLauncher, WithoutTheChildTheMusicStopsAfterTheWait) {
  REQUIRE_DOS_TOOLS();
  DosRun run;
  run.files = {{"data001.dat", demo::DemoModuleBytes()}};
  run.withChild = false;
  const DosOutcome out = RunInDosBox(run);
  ASSERT_EQ(out.problem, "");
  EXPECT_LAUNCHER_EXITED_0(out, before, after);
  EXPECT_EQ(out.screen, kBanner + "\f\f" + kClosing);
  const double onset = FirstSound(out.recording, -50);
  EXPECT_LE(onset, before->wallSeconds + 1.0);
  EXPECT_GE(AudibleShare(out.recording, onset, after->wallSeconds - 0.3, kSilentDbfs), 0.9);
  EXPECT_GE(after->ticks - before->ticks, 72u);  // the whole wait
  ExpectSilenceAfter(out, after->wallSeconds);
}

}  // namespace
}  // namespace trombulato::testing
