/*
 * Checks the volume and voice stages through the port accesses they make. A test fills channel
 * records, spells out the expected accesses with Expect, runs one stage against the recording bus
 * and compares the two lists, or only a figure drawn from the log. Within a tick the volume stage
 * comes first: it fades voices about to jump and sets prevVolume to 0, but leaves the request in
 * place. The voice stage then walks the song's voices twice, first for position, loop, volume and
 * frequency, then to start the restarted notes together, and uses the requests up.
 */
#include "engine/output_stages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "card/card_interface.h"
#include "engine/state/tables.h"
#include "platform/recording_bus.h"
#include "tests/support/card_ports.h"
#include "tests/support/null_dos.h"
#include "tests/support/quiet_machine.h"

namespace trombulato {
namespace {

using fakes::NullDos;

using namespace card_ports;

// Expected port traffic, written the way the card sees it.
struct Expect {
  // Compared whole with the bus log, so order, port, width and value all have to match.
  std::vector<PortAccess> a;
  // Selects the voice that the register accesses after it belong to, until the next Voice.
  Expect& Voice(uint8_t v) {
    a.push_back(W8(kVoiceSel, v));
    return *this;
  }
  Expect& Reg8(uint8_t reg, uint8_t value) {
    a.push_back(W8(kRegSel, reg));
    a.push_back(W8(kDataHigh, value));
    return *this;
  }
  Expect& Reg16(uint8_t reg, uint16_t value) {
    a.push_back(W8(kRegSel, reg));
    a.push_back(W16(kData, value));
    return *this;
  }
  // The value must be what the bus hands back, so a test scripts the same words before it runs the
  // stage.
  Expect& Read16(uint8_t reg, uint16_t value) {
    a.push_back(W8(kRegSel, reg));
    a.push_back(R16(kData, value));
    return *this;
  }
  // A wait made of six reads; the value read plays no part, but the log holds it, so it is
  // expected as 0xFF.
  Expect& Settle() {
    for (int i = 0; i < 6; ++i) a.push_back(R8(kMix, 0xFF));
    return *this;
  }
  Expect& Address(uint8_t highReg, uint8_t lowReg, uint32_t address) {
    return Reg16(highReg, AddressHighWord(address)).Reg16(lowReg, AddressLowWord(address));
  }
  Expect& Position(uint32_t address) { return Address(0x0A, 0x0B, address); }
  // The end goes out before the start, the reverse of what the register numbers suggest.
  Expect& Loop(uint32_t end, uint32_t start) {
    return Address(0x04, 0x05, end).Address(0x02, 0x03, start);
  }
  // Low and high are the bounds in ascending order whichever way the volume moves; only the last
  // write, 0x00 for up or 0x40 for down, tells the direction.
  Expect& Ramp(uint16_t low, uint16_t high, uint8_t direction) {
    return Reg8(0x0D, 0x03).Reg16(0x07, low).Reg16(0x08, high).Reg8(0x0D, direction);
  }
  // Volume and frequency of a channel whose volume stays where it was.
  Expect& Steady(uint16_t volumeWord, uint16_t freq) {
    return Reg8(0x0D, 0x03).Reg16(0x09, volumeWord).Reg16(0x01, freq);
  }
};

class StageTest : public ::testing::Test {
 protected:
  StageTest() : player(bus, machine, dos) {
    player.state.basePort = kBase;
    player.state.channelCount = 4;
    player.state.volumeScale = 64;
  }
  ChannelState& Ch(int c) { return player.state.channels[c]; }
  // A channel that holds its volume and pitch: the steady writes only.
  static void QuietPass(Expect& e, uint8_t from, uint8_t to) {
    for (uint8_t v = from; v < to; ++v) e.Voice(v).Steady(volumeTable[0], 0);
  }
  // The second pass selects each voice even when it has nothing to start, so these selects must be
  // expected too.
  static void StartPassOfNone(Expect& e, uint8_t from, uint8_t to) {
    for (uint8_t v = from; v < to; ++v) e.Voice(v);
  }
  // Clearing the log first lets a test run several stages and compare each one alone.
  std::vector<PortAccess> Run(void (*stage)(Player&)) {
    bus.Clear();
    stage(player);
    return bus.log();
  }

  RecordingBus bus;
  NullDos dos;
  fakes::QuietMachine machine;
  // Stays below bus, machine and dos: members are constructed in declaration order, and the player
  // is built from those three.
  Player player;
};

TEST_F(StageTest, NeighbouringWordsWithOneHighByteAreWrittenDirectlyOthersRamp) {
  // The cases rest on these table words: 29 and 30 share the high byte 0xD0, while 10 and 11 have
  // 0xBB and 0xBD. If the table changes, this stops the test before the cases lose their meaning.
  ASSERT_EQ(volumeTable[29], 0xD040);
  ASSERT_EQ(volumeTable[30], 0xD0C0);
  ASSERT_EQ(volumeTable[10], 0xBB50);
  ASSERT_EQ(volumeTable[11], 0xBD90);
  struct Case {
    uint16_t prev, now;
    bool direct;
    uint8_t direction;
  };
  const Case cases[] = {
      {29, 30, true, 0}, {30, 29, true, 0}, {10, 11, false, 0x00}, {11, 10, false, 0x40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.prev << " -> " << c.now);
    Ch(0).prevVolume = c.prev;
    Ch(0).volume = c.now;
    Ch(0).freqControl = 276;
    // A value no case expects, so the check below proves that a volume change sets the level.
    Ch(0).vuLevel = 99;
    Expect e;
    e.Voice(0);
    if (c.direct) {
      e.Reg8(0x0D, 0x03).Reg16(0x09, volumeTable[c.now]);
    } else {
      e.Ramp(0xBB50, 0xBD90, c.direction);
    }
    e.Reg16(0x01, 276);
    QuietPass(e, 1, 4);
    StartPassOfNone(e, 0, 4);
    EXPECT_EQ(Run(VoiceStage), e.a);
    EXPECT_EQ(Ch(0).vuLevel, c.now);
  }
}

TEST_F(StageTest, SteadyChannelGetsItsVolumeAndFrequencyEveryTickAndKeepsItsLevel) {
  // 63 * 48 / 64 is 47.25 and gives entry 47; the fade test's 63 * 32 / 64 is 31.5 and gives entry
  // 32. Both fit rounding to the nearest entry.
  player.state.volumeScale = 48;
  for (int c = 0; c < 4; ++c) {
    Ch(c).volume = Ch(c).prevVolume = 63;
    Ch(c).freqControl = static_cast<uint16_t>(100 + c);
    Ch(c).vuLevel = 7;
  }
  Expect e;
  for (uint8_t v = 0; v < 4; ++v)
    e.Voice(v).Steady(volumeTable[47], static_cast<uint16_t>(100 + v));
  StartPassOfNone(e, 0, 4);
  EXPECT_EQ(Run(VoiceStage), e.a);
  // Nothing has changed since the first run, yet the same writes must come again.
  EXPECT_EQ(Run(VoiceStage), e.a);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(Ch(c).vuLevel, 7);
}

TEST_F(StageTest, VolumeStageFadesOnlyVoicesAboutToRestartChangeSampleOrJump) {
  player.state.volumeScale = 32;
  struct Case {
    uint16_t trigger, sampleNum, prevSampleNum, startOffset;
    bool faded;
  };
  const Case cases[] = {
      {kTriggerRestart, 1, 1, 0, true},       {kTriggerSampleChange, 2, 1, 0, true},
      {kTriggerSampleChange, 1, 1, 0, false}, {kTriggerNone, 1, 1, 0x200, true},
      {kTriggerNone, 1, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "trigger " << c.trigger << " offset " << c.startOffset);
    ChannelState& ch = Ch(2);
    ch.trigger = c.trigger;
    ch.sampleNum = c.sampleNum;
    ch.prevSampleNum = c.prevSampleNum;
    ch.startOffset = c.startOffset;
    // Set anew for each case, because a faded case leaves it at 0.
    ch.prevVolume = 63;
    Expect e;
    e.Voice(0).Voice(1).Voice(2);
    // 63 at scale 32 is entry 32; the ramp runs down from it to silence.
    if (c.faded) e.Ramp(volumeTable[0], volumeTable[32], 0x40);
    e.Voice(3);
    EXPECT_EQ(Run(VolumeStage), e.a);
    // The 0 tells the voice stage that the voice is now silent, so it ramps up from there after
    // the jump.
    EXPECT_EQ(ch.prevVolume, c.faded ? 0 : 63);
    EXPECT_EQ(ch.trigger, c.trigger) << "the fade leaves the request for the voice stage";
  }
}

// Channel 0 holds a sample at 0x20000 of 5000 bytes, looping from 1000 to its end.
class NoteStageTest : public StageTest {
 protected:
  // Volume 40 over a previous 0 makes the voice stage ramp up; tests that want steady writes set
  // the two equal. The sample end and loop start count from dramStart.
  NoteStageTest() {
    ChannelState& ch = Ch(0);
    ch.dramStart = 0x20000;
    ch.sampleEnd = 5000;
    ch.loopStart = 1000;
    ch.voiceMode = 8;
    ch.volume = 40;
    ch.prevVolume = 0;
    ch.freqControl = 276;
  }
};

TEST_F(NoteStageTest, NoteOnANewSampleWritesTheLoopAndStartsWithTheOthersInTheLastPass) {
  struct Case {
    uint16_t prevSampleNum;
    bool newSample;
  };
  for (const Case& c : {Case{1, true}, Case{2, false}}) {
    SCOPED_TRACE(c.newSample ? "new sample" : "same sample");
    ChannelState& ch = Ch(0);
    ch.sampleNum = 2;
    ch.prevSampleNum = c.prevSampleNum;
    ch.trigger = kTriggerRestart;
    ch.startOffset = 0x100;
    ch.prevVolume = 0;
    Ch(3).trigger = kTriggerRestart;
    // Equal numbers mean the sample is already set up, so voice 3 gets a position but no loop
    // writes.
    Ch(3).sampleNum = Ch(3).prevSampleNum = 4;
    Ch(3).dramStart = 0x500;
    Ch(3).voiceMode = 0;

    Expect e;
    e.Voice(0).Reg8(0x00, 0x03).Settle().Position(0x20100).Settle();
    if (c.newSample) e.Loop(0x20000 + 5000, 0x20000 + 1000).Reg8(0x00, 0x03);
    e.Ramp(volumeTable[0], volumeTable[40], 0x00).Reg16(0x01, 276);
    QuietPass(e, 1, 3);
    e.Voice(3).Reg8(0x00, 0x03).Settle().Position(0x500).Settle().Steady(volumeTable[0], 0);
    // Only now do voices 0 and 3 get their own voiceMode; the first pass left both at 0x03.
    e.Voice(0).Reg8(0x00, 0x08).Settle().Voice(1).Voice(2).Voice(3).Reg8(0x00, 0x00).Settle();
    EXPECT_EQ(Run(VoiceStage), e.a);
    EXPECT_EQ(ch.trigger, kTriggerNone);
    EXPECT_EQ(ch.startOffset, 0);
    EXPECT_EQ(Ch(3).trigger, kTriggerNone);
  }
}

TEST_F(NoteStageTest, SampleChangeCarriesTheDistanceReadBackClampedOrTakesTheRowsOffset) {
  // The previous sample (number 1) started at 0x1F000; the distance is taken in 16 bits, so a
  // voice that has crossed a 64 KB line still measures right.
  player.state.sampleInfo.sampleDramAddr[0] = 0x1F000;
  struct Case {
    const char* what;
    uint16_t prevSampleNum;
    uint32_t playing;  // the voice's position read back
    uint16_t startOffset;
    uint16_t expectedOffset;
  };
  // Sample numbers count from 1, so number 1 uses table entry 0. Across the line the low words
  // give 0x0100 - 0xF000, which wraps to 0x1100. A distance of 6000 is past the 5000-byte sample
  // and becomes 4999, its last byte.
  const Case cases[] = {
      {"carried", 1, 0x1F000 + 1234, 0, 1234},
      {"carried across 64 KB", 1, 0x20100, 0, 0x1100},
      {"clamped below the end", 1, 0x1F000 + 6000, 0, 4999},
      {"row's offset wins", 1, 0x1F000 + 1234, 0x300, 0x300},
      {"no earlier sample: from 0", 0, 0x1F000 + 1234, 0, 0},
      {"earlier number past the table: from 0", 40, 0x1F000 + 1234, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChannelState& ch = Ch(0);
    ch.sampleNum = 2;
    ch.prevSampleNum = c.prevSampleNum;
    ch.trigger = kTriggerSampleChange;
    ch.startOffset = c.startOffset;
    ch.prevVolume = ch.volume;
    // The low nine bits are set to show that they do not count: the expected offsets come out
    // exact all the same.
    const uint16_t high = AddressHighWord(c.playing), low = AddressLowWord(c.playing) | 0x1FF;
    // The two reads share one port, so they are scripted in the order the stage makes them, high
    // word first.
    bus.ScriptRead(kData, high);
    bus.ScriptRead(kData, low);

    Expect e;
    // The position is read back in every case, even when the row's offset or a missing earlier
    // sample makes it useless.
    e.Voice(0).Read16(0x8A, high).Read16(0x8B, low);
    e.Position(0x20000 + c.expectedOffset).Settle().Loop(0x20000 + 5000, 0x20000 + 1000);
    // Unlike a restarted note, the voice is set going within the first pass, so the second has
    // nothing to start.
    e.Reg8(0x00, 0x08).Settle().Steady(volumeTable[40], 276);
    QuietPass(e, 1, 4);
    StartPassOfNone(e, 0, 4);
    EXPECT_EQ(Run(VoiceStage), e.a);
    EXPECT_EQ(ch.startOffset, 0);
    EXPECT_EQ(ch.trigger, kTriggerNone);
  }
}

TEST_F(NoteStageTest, SampleChangeToTheSameSampleOrAnEmptyOneWritesNoAddress) {
  ChannelState& ch = Ch(0);
  ch.trigger = kTriggerSampleChange;
  ch.prevVolume = ch.volume;
  {
    SCOPED_TRACE("same sample");
    ch.sampleNum = ch.prevSampleNum = 2;
    Expect e;
    e.Voice(0).Steady(volumeTable[40], 276);
    QuietPass(e, 1, 4);
    StartPassOfNone(e, 0, 4);
    EXPECT_EQ(Run(VoiceStage), e.a);
  }
  {
    // Pointing the voice at sampleEnd - 1 of an empty sample would send it 65,535 bytes on.
    SCOPED_TRACE("empty sample");
    ch.trigger = kTriggerSampleChange;
    ch.sampleNum = 3;
    ch.prevSampleNum = 2;
    ch.sampleEnd = 0;
    Expect e;
    // The voice is stopped and stays so: no position is read or written, and no later write starts
    // it.
    e.Voice(0).Reg8(0x00, 0x03).Settle().Steady(volumeTable[40], 276);
    QuietPass(e, 1, 4);
    StartPassOfNone(e, 0, 4);
    EXPECT_EQ(Run(VoiceStage), e.a);
  }
}

TEST_F(NoteStageTest, OffsetWithoutANoteFadesThenJumpsOnceWithoutStopping) {
  ChannelState& ch = Ch(0);
  ch.trigger = kTriggerNone;
  ch.startOffset = 0x900;
  ch.prevVolume = ch.volume = 40;

  Expect fade;
  fade.Voice(0).Ramp(volumeTable[0], volumeTable[40], 0x40).Voice(1).Voice(2).Voice(3);
  EXPECT_EQ(Run(VolumeStage), fade.a);

  // No write to register 0x00 here: the voice keeps running. It ramps up from entry 0 because the
  // fade set prevVolume to 0.
  Expect jump;
  jump.Voice(0)
      .Position(0x20900)
      .Settle()
      .Ramp(volumeTable[0], volumeTable[40], 0x00)
      .Reg16(0x01, 276);
  QuietPass(jump, 1, 4);
  StartPassOfNone(jump, 0, 4);
  EXPECT_EQ(Run(VoiceStage), jump.a);
  EXPECT_EQ(ch.startOffset, 0);

  // The next tick: the request is gone.
  ch.prevVolume = ch.volume;
  Expect after;
  after.Voice(0).Steady(volumeTable[40], 276);
  QuietPass(after, 1, 4);
  StartPassOfNone(after, 0, 4);
  EXPECT_EQ(Run(VoiceStage), after.a);
}

TEST_F(StageTest, VoiceStageLeavesSubStepPastBothStagesAndWritesOnlySongVoices) {
  struct Case {
    uint16_t channels, subStep;
  };
  for (const Case& c : {Case{4, 16}, Case{6, 64}, Case{8, 256}}) {
    SCOPED_TRACE(c.channels);
    player.state.channelCount = c.channels;
    // A leftover value that must not influence the result, which is 2 to the power of the channel
    // count: 16 for 4, 64 for 6, 256 for 8.
    player.state.subStep = 5;
    const std::vector<PortAccess> log = Run(VoiceStage);
    EXPECT_EQ(player.state.subStep, c.subStep);
    // Starts below any voice number, so a log without a single select fails the check.
    int highest = -1;
    for (const PortAccess& a : log) {
      if (a.port == kVoiceSel) highest = std::max(highest, int{a.value});
    }
    EXPECT_EQ(highest, c.channels - 1);
  }
}

// The 39 are 1 select, 8 to stop and settle, 10 for position and settle, 8 for the loop, 2 for the
// second stop, 8 for the ramp and 2 for the frequency. The 9 are 1 select, 2 for the mode and 6 to
// settle.
TEST_F(StageTest, EightNewNotesOnNewSamplesTake384Accesses) {
  player.state.channelCount = 8;
  for (int c = 0; c < 8; ++c) {
    Ch(c).trigger = kTriggerRestart;
    Ch(c).sampleNum = 2;
    Ch(c).prevSampleNum = 1;
    Ch(c).volume = 63;
    Ch(c).prevVolume = 0;
  }
  // Per channel 39 in the first pass (with a ramp) and 9 in the start pass.
  EXPECT_EQ(Run(VoiceStage).size(), 8u * 48u);
}

TEST_F(StageTest, AVolumeOf64PlaysAsTheLoudestEntry) {
  // At full scale 64 would index entry 64, one past the loudest, so the stage has to hold it at
  // 63.
  Ch(0).volume = Ch(0).prevVolume = 64;
  Expect e;
  e.Voice(0).Steady(volumeTable[63], 0);
  QuietPass(e, 1, 4);
  StartPassOfNone(e, 0, 4);
  EXPECT_EQ(Run(VoiceStage), e.a);
}

}  // namespace
}  // namespace trombulato
