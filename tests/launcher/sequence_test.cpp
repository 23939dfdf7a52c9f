// The launcher from start to exit code in virtual time: the emulated PC with the software card,
// the demo module, DOS in memory and the 80 x 25 screen.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "card/gf1_ports.h"
#include "engine/state/tables.h"
#include "engine/timer.h"
#include "launcher/launcher.h"
#include "launcher/texts.h"
#include "platform/gf1/gf1.h"
#include "platform/pc.h"
#include "platform/screen_console.h"
#include "tests/support/memory_dos.h"
#include "tools/make-demo/demo_song.h"

namespace trombulato {
namespace {

constexpr uint32_t kChildRunMs = 3000;
constexpr uint64_t kUnitsPerMs = kTimeUnitsPerSecond / 1000;

// What the child program saw of the machine while it ran.
struct ChildView {
  bool ran = false;
  std::string tail = "?";
  bool screenBlank = false;
  bool playing = false;
  uint32_t msCounterAtStart = 0;
  int peakBefore = 0;  // loudest sample from the start of the music to the child's start
  int peakDuring = 0;  // loudest sample during the child's run
};

struct Rig {
  explicit Rig(bool module = true, bool child = true, int childExit = 0) {
    card.MapOn(pc.bus());
    pc.AttachAudio(&card);
    pc.SetFrameSink([this](const int16_t* stereo, size_t frames, unsigned) {
      for (size_t i = 0; i < 2 * frames; ++i) peak = std::max(peak, std::abs(int{stereo[i]}));
    });
    if (module) dos.files["data001.dat"] = demo::DemoModuleBytes();
    if (child) dos.files["data002.dat"] = {'#', '!'};
    dos.onOpen = [this](const std::string& path) {
      if (path == "data001.dat") rowZeroWhileLoading = console.Row(0);
    };
    dos.child = [this, childExit](const std::string&, const std::string& tail) {
      view.ran = true;
      view.tail = tail;
      view.screenBlank = console.Blank();
      view.playing = control.playing;
      view.msCounterAtStart = control.player.state.msCounter;
      view.peakBefore = peak;
      peak = 0;
      pc.RunMs(kChildRunMs);
      view.peakDuring = peak;
      return childExit;
    };
  }

  LauncherExit Run() {
    start = pc.now();
    return RunLauncher(control, console, dos);
  }
  uint64_t ElapsedMs() const { return (pc.now() - start) / kUnitsPerMs; }

  // The card after the run: every voice stopped, the 20 active ones at the lowest volume.
  bool VoicesSilent() const {
    for (unsigned v = 0; v < 32; ++v) {
      const unsigned control = card.VoiceRegister(v, kRegVoiceControl) >> 8;
      if ((control & kVoiceStop) != kVoiceStop) return false;
    }
    for (unsigned v = 0; v < 20; ++v) {
      if (card.VoiceRegister(v, kRegVolume) != volumeTable[0]) return false;
    }
    return true;
  }

  EmulatedPc pc;
  Gf1Card card{0x220};
  fakes::MemoryDos dos;
  ScreenConsole console{&pc};
  PlayerControl control{pc.bus(), pc, dos};
  ChildView view;
  std::string rowZeroWhileLoading = "?";
  int peak = 0;
  uint64_t start = 0;
};

const std::string kClosingUtf8 =
    "organiza bazza lel\xC3\xB4v\xC3\xB6"
    "da demt\xC3\xB3!?";
const std::vector<std::string> kTranscript = {
    "line TRoMBuLaTo By QuiRKo", "clear", "wait 4000", "clear", "line " + kClosingUtf8, "end"};

void ExpectClosingScreen(const Rig& rig) {
  EXPECT_EQ(rig.console.Row(0), std::string(kClosingLine.view()));
  EXPECT_EQ(rig.console.Row(1), "");
  EXPECT_EQ(rig.console.cursorRow(), 2);  // the empty line was written too
  for (int r = 1; r < kScreenRows; ++r) EXPECT_EQ(rig.console.Row(r), "") << "row " << r;
}

TEST(Launcher, PlaysDuringTheWaitAndTheChildThenClosesWithTheLastLine) {
  Rig rig;
  const LauncherExit exit = rig.Run();
  EXPECT_EQ(exit.exitCode, 0);
  EXPECT_EQ(exit.writeError, 0);
  EXPECT_EQ(rig.console.transcript(), kTranscript);
  EXPECT_EQ(rig.rowZeroWhileLoading, "TRoMBuLaTo By QuiRKo");  // the banner stays up while loading

  ASSERT_TRUE(rig.view.ran);
  EXPECT_EQ(rig.view.tail, "");
  EXPECT_TRUE(rig.view.screenBlank);
  EXPECT_TRUE(rig.view.playing);
  // Four seconds of the timer's millisecond interrupts before the child starts.
  EXPECT_NEAR(rig.view.msCounterAtStart, 4000.0, 2.0);
  EXPECT_GT(rig.view.peakBefore, 1000);
  EXPECT_GT(rig.view.peakDuring, 1000);

  ExpectClosingScreen(rig);
  EXPECT_FALSE(rig.control.playing);
  EXPECT_FALSE(rig.control.moduleLoaded);
  EXPECT_EQ(rig.dos.blocksHeld(), 0u);
  EXPECT_NE(rig.pc.GetVector(kTimerVector).handler, &TimerTickHandler);
  EXPECT_EQ(rig.pc.timerDivisor(), 65536u);
  EXPECT_TRUE(rig.VoicesSilent());
  EXPECT_EQ(rig.ElapsedMs(), 4000 + kChildRunMs);
}

TEST(Launcher, WithoutTheModuleTheWaitIsSilentAndTheChildStillRuns) {
  Rig rig(/*module=*/false);
  const LauncherExit exit = rig.Run();
  EXPECT_EQ(exit.exitCode, 0);
  EXPECT_EQ(rig.console.transcript(), kTranscript);
  ASSERT_TRUE(rig.view.ran);
  EXPECT_FALSE(rig.view.playing);
  EXPECT_EQ(rig.view.peakBefore, 0);
  EXPECT_EQ(rig.view.peakDuring, 0);
  EXPECT_EQ(rig.pc.interruptsRaised(), rig.pc.biosHandlerCalls());  // the timer was never hooked
  ExpectClosingScreen(rig);
}

TEST(Launcher, WithoutTheChildTheMusicStopsRightAfterTheWait) {
  Rig rig(/*module=*/true, /*child=*/false);
  const LauncherExit exit = rig.Run();
  EXPECT_EQ(exit.exitCode, 0);
  EXPECT_EQ(rig.console.transcript(), kTranscript);
  EXPECT_FALSE(rig.view.ran);
  EXPECT_EQ(rig.ElapsedMs(), 4000u);  // no time passes between the wait and the stop
  EXPECT_GT(rig.peak, 1000);
  EXPECT_TRUE(rig.VoicesSilent());
  ExpectClosingScreen(rig);
}

TEST(Launcher, AChildsExitCodeLeavesTheLaunchersAtZero) {
  Rig rig(true, true, /*childExit=*/3);
  const LauncherExit exit = rig.Run();
  EXPECT_TRUE(rig.view.ran);
  EXPECT_EQ(exit.exitCode, 0);
  ExpectClosingScreen(rig);
}

TEST(Launcher, TheDosCallsComeInTheSequencesOrder) {
  Rig rig;
  rig.Run();
  // The module opens and closes before the child runs; its pattern block goes back after it.
  std::vector<std::string> calls;
  for (const std::string& entry : rig.dos.log) {
    if (entry.rfind("free ", 0) == 0)
      calls.push_back("free");
    else
      calls.push_back(entry);
  }
  EXPECT_EQ(calls,
            (std::vector<std::string>{"open data001.dat", "close", "exec data002.dat", "free"}));
}

// A failed write ends the sequence at once with the error number; the timer service is never
// installed at that moment.
TEST(Launcher, AFailedWriteEndsTheRunWithItsErrorNumber) {
  struct FailCase {
    int writesFirst;
    std::vector<std::string> transcript;
    bool childRan;
  };
  const FailCase cases[] = {
      {0, {"failed 28"}, false},
      {1, {"line TRoMBuLaTo By QuiRKo", "clear", "wait 4000", "clear", "failed 28"}, true},
      {2,
       {"line TRoMBuLaTo By QuiRKo", "clear", "wait 4000", "clear", "line " + kClosingUtf8,
        "failed 28"},
       true},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.writesFirst);
    Rig rig;
    rig.console.FailWrites(28, c.writesFirst);
    const LauncherExit exit = rig.Run();
    EXPECT_EQ(exit.exitCode, 28);
    EXPECT_EQ(exit.writeError, 28);
    EXPECT_EQ(rig.console.transcript(), c.transcript);
    EXPECT_EQ(rig.view.ran, c.childRan);
    EXPECT_FALSE(rig.control.playing);
    EXPECT_NE(rig.pc.GetVector(kTimerVector).handler, &TimerTickHandler);
    if (c.writesFirst == 0) {
      EXPECT_TRUE(rig.dos.log.empty());  // nothing after the banner ran
    }
  }
}

}  // namespace
}  // namespace trombulato
