// The control interface's state table: each operation from each state, with the engine routines
// it runs as they show on the recorded bus, the machine's timer vector and the DOS calls.

#include "player/control.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "card/gf1_ports.h"
#include "engine/timer.h"
#include "platform/gf1/gf1.h"
#include "platform/pc.h"
#include "platform/recording_bus.h"
#include "tests/support/memory_dos.h"
#include "tests/support/pc_machine.h"

namespace trombulato {
namespace {

using fakes::MemoryDos;

// Something that happened between two bus accesses: before the access at busIndex.
struct Mark {
  size_t busIndex;
  std::string call;
};

// The machine of the test, noting every change of the timer vector as TimerInstall (the timer
// service's handler goes in) or TimerRemove (another handler comes back).
class WatchedMachine : public fakes::PcMachine {
 public:
  WatchedMachine(EmulatedPc& pc, std::function<void(std::string)> note)
      : PcMachine(pc), note_(note) {}

 private:
  void Observe(Call call, uint8_t n, InterruptVector v) override {
    if (call != Call::kSetVector || n != kTimerVector) return;
    note_(v.handler == &TimerTickHandler ? "TimerInstall" : "TimerRemove");
  }
  std::function<void(std::string)> note_;
};

std::string Hex(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", v);
  return text;
}

// Names the engine routines in the merged record. CardReset shows as the mix-control write 0x03
// followed by the chip's reset (0x4C := 0x00), and ends with the mix-control write after
// 0x4C := 0x03; any other mix-control write is WriteMixControl.
std::vector<std::string> EngineCalls(const std::vector<PortAccess>& bus,
                                     const std::vector<Mark>& marks, uint16_t base) {
  std::vector<std::string> calls;
  size_t m = 0;
  bool inReset = false;
  bool chipRunning = false;
  uint8_t selected = 0;
  std::vector<PortAccess> writes;
  for (size_t i = 0; i <= bus.size(); ++i) {
    while (m < marks.size() && marks[m].busIndex == i) calls.push_back(marks[m++].call);
    if (i == bus.size()) break;
    const PortAccess& a = bus[i];
    if (a.direction != PortAccess::kWrite) continue;
    if (a.port == base + kRegisterSelectPort) selected = static_cast<uint8_t>(a.value);
    if (a.port == base + kDataHighPort && selected == kRegReset && a.value == 0x03) {
      chipRunning = true;
    }
    if (a.port != base + kMixControlPort) continue;
    size_t next = i + 1;
    while (next < bus.size() && bus[next].direction != PortAccess::kWrite) ++next;
    const bool resetFollows = next < bus.size() && bus[next].port == base + kRegisterSelectPort &&
                              bus[next].value == kRegReset;
    if (!inReset && a.value == 0x03 && resetFollows) {
      calls.push_back("CardReset");
      inReset = true;
      chipRunning = false;
    } else if (inReset) {
      if (chipRunning) inReset = false;
    } else {
      calls.push_back("WriteMixControl(" + Hex(a.value) + ")");
    }
  }
  return calls;
}

enum class State { kIdle, kLoaded, kPlaying };

const char* Name(State s) {
  switch (s) {
    case State::kIdle: return "Idle";
    case State::kLoaded: return "Loaded";
    case State::kPlaying: return "Playing";
  }
  return "?";
}

// One machine with the card, the player on a recording bus, and the merged record of calls.
struct Rig {
  Rig()
      : machine(pc, [this](std::string call) { Note(std::move(call)); }),
        bus(&pc.bus()),
        control(bus, machine, dos) {
    card.MapOn(pc.bus());
    pc.AttachAudio(&card);
    dos.files["song.mod"] = fakes::TinyModule();
    dos.onLog = [this](const std::string& entry) {
      if (entry.rfind("open failed ", 0) == 0) {
        Note("LoadModuleFile(" + entry.substr(12) + ")");
      } else if (entry.rfind("open ", 0) == 0) {
        Note("LoadModuleFile(" + entry.substr(5) + ")");
      } else if (entry.rfind("free ", 0) == 0) {
        Note("FreePatterns");
      }
    };
    biosVector = pc.GetVector(kTimerVector);
    PlayerStartup(control);
    ResetPlayer(control);
  }

  void Note(std::string call) { marks.push_back({bus.log().size(), std::move(call)}); }

  // Brings the player into the state by the operations themselves, then starts a new record.
  void Enter(State s) {
    if (s != State::kIdle) LoadModule(control, ShortString::From("song.mod"));
    if (s == State::kPlaying) {
      StartMusic(control);
      pc.RunMs(30);  // the song runs: a tick and both output stages have come
    }
    bus.Clear();
    marks.clear();
  }

  State Now() const {
    if (!control.moduleLoaded) return State::kIdle;
    return control.playing ? State::kPlaying : State::kLoaded;
  }

  std::vector<std::string> Calls() const { return EngineCalls(bus.log(), marks, 0x220); }

  EmulatedPc pc;
  Gf1Card card{0x220};
  MemoryDos dos;
  WatchedMachine machine;
  RecordingBus bus;
  PlayerControl control;
  std::vector<Mark> marks;
  InterruptVector biosVector;
};

enum class Op {
  kLoadOk,
  kLoadMissing,
  kLoad254,
  kLoad255,
  kLoadEmpty,
  kStart,
  kStop,
  kReset,
  kMix
};

const char* Name(Op op) {
  switch (op) {
    case Op::kLoadOk: return "LoadModule(song.mod)";
    case Op::kLoadMissing: return "LoadModule(missing.mod)";
    case Op::kLoad254: return "LoadModule(254 characters)";
    case Op::kLoad255: return "LoadModule(255 characters)";
    case Op::kLoadEmpty: return "LoadModule(empty)";
    case Op::kStart: return "StartMusic";
    case Op::kStop: return "StopMusic";
    case Op::kReset: return "ResetPlayer";
    case Op::kMix: return "SetMixControl(0x0103)";
  }
  return "?";
}

void Perform(PlayerControl& c, Op op) {
  switch (op) {
    case Op::kLoadOk: return LoadModule(c, ShortString::From("song.mod"));
    case Op::kLoadMissing: return LoadModule(c, ShortString::From("missing.mod"));
    case Op::kLoad254: return LoadModule(c, ShortString::From(std::string(254, 'n')));
    case Op::kLoad255: return LoadModule(c, ShortString::From(std::string(255, 'n')));
    case Op::kLoadEmpty: return LoadModule(c, ShortString::From(""));
    case Op::kStart: return StartMusic(c);
    case Op::kStop: return StopMusic(c);
    case Op::kReset: return ResetPlayer(c);
    case Op::kMix: return SetMixControl(c, 0x0103);
  }
}

struct Case {
  State from;
  Op op;
  std::vector<std::string> calls;
  State to;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << Name(c.op) << " from " << Name(c.from);
}

const std::string kLoadSong = "LoadModuleFile(song.mod)";
const std::string kLoadMissing = "LoadModuleFile(missing.mod)";
const std::string kLoadLong = "LoadModuleFile(" + std::string(254, 'n') + ")";

using enum State;
const Case kCases[] = {
    {kIdle, Op::kLoadOk, {kLoadSong}, kLoaded},
    {kLoaded, Op::kLoadOk, {"FreePatterns", kLoadSong}, kLoaded},
    {kPlaying, Op::kLoadOk, {"TimerRemove", "FreePatterns", kLoadSong}, kLoaded},
    {kIdle, Op::kLoadMissing, {kLoadMissing}, kIdle},
    {kLoaded, Op::kLoadMissing, {"FreePatterns", kLoadMissing}, kIdle},
    {kPlaying, Op::kLoadMissing, {"TimerRemove", "FreePatterns", kLoadMissing}, kIdle},
    // 254 characters reach the loader; 255 are refused after the stop.
    {kIdle, Op::kLoad254, {kLoadLong}, kIdle},
    {kPlaying, Op::kLoad254, {"TimerRemove", "FreePatterns", kLoadLong}, kIdle},
    {kIdle, Op::kLoad255, {}, kIdle},
    {kLoaded, Op::kLoad255, {"FreePatterns"}, kIdle},
    {kPlaying, Op::kLoad255, {"TimerRemove", "FreePatterns"}, kIdle},
    // The empty name goes on as an empty path, which does not open.
    {kIdle, Op::kLoadEmpty, {"LoadModuleFile()"}, kIdle},
    {kLoaded, Op::kLoadEmpty, {"FreePatterns", "LoadModuleFile()"}, kIdle},
    {kIdle, Op::kStart, {}, kIdle},
    {kLoaded, Op::kStart, {"TimerInstall"}, kPlaying},
    {kPlaying, Op::kStart, {}, kPlaying},
    {kIdle, Op::kStop, {}, kIdle},
    {kLoaded, Op::kStop, {"FreePatterns"}, kIdle},
    {kPlaying, Op::kStop, {"TimerRemove", "FreePatterns"}, kIdle},
    {kIdle, Op::kReset, {"CardReset", "WriteMixControl(0x01)"}, kIdle},
    {kLoaded, Op::kReset, {"CardReset", "WriteMixControl(0x01)"}, kLoaded},
    {kPlaying,
     Op::kReset,
     {"TimerRemove", "FreePatterns", "CardReset", "WriteMixControl(0x01)"},
     kIdle},
    {kIdle, Op::kMix, {"WriteMixControl(0x03)"}, kIdle},
    {kLoaded, Op::kMix, {"WriteMixControl(0x03)"}, kLoaded},
    {kPlaying, Op::kMix, {"WriteMixControl(0x03)"}, kPlaying},
};

class StateTable : public ::testing::TestWithParam<Case> {};

TEST_P(StateTable, RunsTheEngineRoutinesTheStateAllows) {
  const Case& c = GetParam();
  Rig rig;
  rig.Enter(c.from);
  ASSERT_EQ(rig.Now(), c.from);
  const uint16_t loadErrorBefore = rig.control.player.state.loadError;

  Perform(rig.control, c.op);

  EXPECT_EQ(rig.Calls(), c.calls);
  EXPECT_EQ(rig.Now(), c.to) << Name(rig.Now());
  EXPECT_EQ(rig.control.playing, c.to == kPlaying);
  // The machine agrees with the flag: the timer service's vector and rate only while playing.
  if (c.to == kPlaying) {
    EXPECT_EQ(rig.pc.GetVector(kTimerVector),
              (InterruptVector{&TimerTickHandler, &rig.control.player}));
    EXPECT_EQ(rig.pc.timerDivisor(), kTimerDivisor);
  } else {
    EXPECT_EQ(rig.pc.GetVector(kTimerVector), rig.biosVector);
    EXPECT_EQ(rig.pc.timerDivisor(), 65536u);
  }
  // No block is left behind: the pattern block is held exactly while a module is loaded.
  EXPECT_EQ(rig.dos.blocksHeld(), c.to == kIdle ? 0u : 1u);
  if (c.op == Op::kMix) {
    EXPECT_EQ(rig.control.mixControl, 0x0103);
  }
  if (c.op == Op::kLoad255) {
    EXPECT_EQ(rig.control.player.state.loadError, loadErrorBefore);
  }
  if (c.op == Op::kLoadMissing || c.op == Op::kLoadEmpty) {
    EXPECT_EQ(rig.control.player.state.loadError, 1);  // the open failed
  }
}

INSTANTIATE_TEST_SUITE_P(Control, StateTable, ::testing::ValuesIn(kCases));

TEST(Control, StartingTwiceInstallsOnceSoTheStopRestoresTheFirstHandler) {
  Rig rig;
  rig.Enter(kLoaded);
  StartMusic(rig.control);
  StartMusic(rig.control);
  rig.pc.RunMs(10);
  StopMusic(rig.control);
  EXPECT_EQ(rig.Calls(), (std::vector<std::string>{"TimerInstall", "TimerRemove", "FreePatterns"}));
  EXPECT_EQ(rig.pc.GetVector(kTimerVector), rig.biosVector);
  // The power-on handler runs again at the power-on rate.
  const uint64_t before = rig.pc.biosHandlerCalls();
  rig.pc.RunMs(200);
  EXPECT_GE(rig.pc.biosHandlerCalls() - before, 3u);
}

TEST(Control, TheMixControlValueIsKeptForTheNextReset) {
  Rig rig;
  rig.Enter(kIdle);
  SetMixControl(rig.control, 0x0103);
  EXPECT_EQ(rig.card.MixControl(), 0x03);
  ResetPlayer(rig.control);
  EXPECT_EQ(rig.Calls(), (std::vector<std::string>{"WriteMixControl(0x03)", "CardReset",
                                                   "WriteMixControl(0x03)"}));
  EXPECT_EQ(rig.card.MixControl(), 0x03);
  EXPECT_EQ(rig.control.mixControl, 0x0103);
}

TEST(Control, AStoppedModuleDoesNotStartAgainUntilTheNextLoad) {
  Rig rig;
  rig.Enter(kPlaying);
  StopMusic(rig.control);
  StartMusic(rig.control);
  EXPECT_FALSE(rig.control.playing);
  LoadModule(rig.control, ShortString::From("song.mod"));
  StartMusic(rig.control);
  EXPECT_TRUE(rig.control.playing);
}

}  // namespace
}  // namespace trombulato
