/*
 * Runs CardReset on a recording bus with no card behind it and checks what it writes and when
 * interrupts are off. One test compares the log with a sequence spelled out step by step, at two
 * base ports. The other uses a machine that stamps each interrupt flag change with the length of
 * the bus log, which places flag changes and port accesses in one order.
 */
#include "card/card_reset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/state/tables.h"
#include "platform/machine.h"
#include "platform/recording_bus.h"
#include "tests/support/card_ports.h"
#include "tests/support/null_dos.h"

namespace trombulato {
namespace {

using fakes::NullDos;

// Notes, at each change of the interrupt flag, how many bus accesses had happened and what the
// frequency table held.
class WatchingMachine : public Machine {
 public:
  explicit WatchingMachine(const RecordingBus& bus) : bus_(bus) {}
  void DisableInterrupts() override {
    enabled = false;
    // Without a state pointer the entry is recorded as 0, so the machine also works in the test
    // that never sets one.
    events.push_back({false, bus_.log().size(), state ? state->freqTable[428] : uint16_t{0}});
  }
  void EnableInterrupts() override {
    enabled = true;
    events.push_back({true, bus_.log().size(), 0});
  }
  InterruptVector GetVector(uint8_t) override { return {}; }
  void SetVector(uint8_t, InterruptVector) override {}

  struct Event {
    bool enable;
    size_t accessesBefore;
    uint16_t freq428;
  };
  const PlayerState* state = nullptr;
  bool enabled = true;
  std::vector<Event> events;

 private:
  const RecordingBus& bus_;
};

// The whole access sequence, step by step, for a card at `base`.
std::vector<PortAccess> ExpectedReset(uint16_t base) {
  // The names bind by position, so they must follow the member order of CardPorts.
  const auto [mix, irq, voiceSel, regSel, data, dataHigh, dram] = card_ports::CardPorts(base);
  std::vector<PortAccess> e;
  auto reg8 = [&](uint8_t reg, uint8_t value) {
    e.push_back(W8(regSel, reg));
    e.push_back(W8(dataHigh, value));
  };
  auto settle = [&] {
    for (int i = 0; i < 6; ++i) e.push_back(R8(mix, 0xFF));
  };
  auto readBack = [&] {
    for (uint8_t reg : {0x41, 0x49, 0x8F}) {
      e.push_back(W8(regSel, reg));
      e.push_back(R8(dataHigh, 0xFF));
    }
  };
  e.push_back(W8(mix, 0x03));
  reg8(0x4C, 0x00);
  settle();
  reg8(0x4C, 0x01);
  settle();
  reg8(0x41, 0x00);
  reg8(0x45, 0x00);
  reg8(0x49, 0x00);
  reg8(0x0E, 0xD3);
  e.push_back(R8(irq, 0xFF));
  readBack();
  // All 32 voices are stopped, from 31 down to 0, whereas the volume loop further on counts up and
  // covers only voices 0 to 19.
  for (int v = 31; v >= 0; --v) {
    e.push_back(W8(voiceSel, v));
    reg8(0x00, 0x03);
    reg8(0x0D, 0x03);
  }
  readBack();
  reg8(0x4C, 0x03);
  for (int v = 0; v < 20; ++v) {
    e.push_back(W8(voiceSel, v));
    reg8(0x06, 0x3F);
    e.push_back(W8(regSel, 0x09));
    e.push_back(W16(data, volumeTable[0]));
  }
  e.push_back(W8(mix, 0x00));
  return e;
}

TEST(CardReset, WritesTheWholeSequenceInOrderAtAnyBasePort) {
  for (uint16_t base : {uint16_t{0x220}, uint16_t{0x240}}) {
    SCOPED_TRACE(base);
    RecordingBus bus;  // no card: every read gives the empty bus's 0xFF
    NullDos dos;
    WatchingMachine machine(bus);
    Player player(bus, machine, dos);
    player.state.basePort = base;
    CardReset(player);
    EXPECT_EQ(bus.log(), ExpectedReset(base));
  }
}

TEST(CardReset, BuildsTheFrequencyTableFirstAndKeepsEveryCardAccessWithoutInterrupts) {
  RecordingBus bus;
  NullDos dos;
  WatchingMachine machine(bus);
  Player player(bus, machine, dos);
  // Set only now because the player is constructed from the machine, so the machine has to exist
  // first.
  machine.state = &player.state;

  // A caller that already had interrupts off finds them on afterwards.
  machine.enabled = false;
  CardReset(player);

  const size_t total = bus.log().size();
  // ASSERT, because the lines below index both events.
  ASSERT_EQ(machine.events.size(), 2u);
  EXPECT_FALSE(machine.events[0].enable);
  EXPECT_EQ(machine.events[0].accessesBefore, 0u);
  EXPECT_EQ(machine.events[0].freq428, 276) << "the table is built before interrupts go off";
  EXPECT_TRUE(machine.events[1].enable);
  EXPECT_EQ(machine.events[1].accessesBefore, total) << "the last card access comes before sti";
  EXPECT_TRUE(machine.enabled);
  // Entries fall roughly as 1 / index: 1094 * 108 = 118152 and 276 * 428 = 118128. Index 107 holds
  // 0 instead of continuing that curve.
  EXPECT_EQ(player.state.freqTable[108], 1094);
  EXPECT_EQ(player.state.freqTable[107], 0);
}

}  // namespace
}  // namespace trombulato
