// The player's start-up: the shared pointer record and the card's base port from "ULTRASND".

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "engine/state/tables.h"
#include "platform/pc.h"
#include "player/control.h"
#include "player/ultrasnd.h"
#include "tests/support/memory_dos.h"

namespace trombulato {
namespace {

// Checks what start-up leaves in a PlayerControl: the base port derived from the ULTRASND
// variable, and the record of pointers into the player's state. A test puts the variable into the
// in-memory DOS, runs PlayerStartup or its single steps, and reads back the state or the record.
// The port reaches the state through the record's first pointer, so the record has to be filled
// before DetectCard runs. The rig declares pc and dos ahead of control, whose initializer uses
// both and needs them constructed.
struct Rig {
  EmulatedPc pc;
  fakes::MemoryDos dos;
  PlayerControl control{pc.bus(), pc, dos};
};

struct PortCase {
  std::optional<std::string> value;  // nullopt: the variable is not set
  uint16_t port;
};

TEST(DetectCard, TakesThePortFromTheSecondCharacterWhenTheFourthIsAComma) {
  const PortCase cases[] = {
      {"220,1,1,7,5", 0x220},
      {"240,3,3,5,5", 0x240},
      {"250,1,1,7,5", 0x250},
      {"260,1,1,7,5", 0x260},
      {"260", 0x220},      // too short
      {"0x240,1", 0x220},  // fourth character '4'
      {"22,0", 0x220},     // fourth character '0'
      {"", 0x220},
      {std::nullopt, 0x220},
      // Only the second character counts, and it is not checked for a digit.
      {"x4y,", 0x240},
      {"2x0,1", 0x200 + 16 * ('x' - '0')},
      {"2 0,1", 0x100},  // 0x200 + 16 * (32 - 48)
  };
  for (const PortCase& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    // A fresh rig for each row keeps a port found in one row from showing up where the next
    // expects the default 0x220.
    Rig rig;
    if (c.value) rig.dos.environment["ULTRASND"] = *c.value;
    PlayerStartup(rig.control);
    EXPECT_EQ(rig.control.player.state.basePort, c.port);
  }
}

TEST(DetectCard, WritesThroughTheFirstEntryOfTheRecord) {
  Rig rig;
  rig.dos.environment["ULTRASND"] = "240,3,3,5,5";
  FillSharedPointers(rig.control.player, rig.control.sharedPointers);
  uint16_t elsewhere = 0;
  // Redirected after the fill, which would point the entry back at the state. The '4' then gives
  // 0x200 + 16 * 4 in elsewhere, while the state keeps its 0x220.
  rig.control.sharedPointers.basePort = &elsewhere;
  DetectCard(rig.control);
  EXPECT_EQ(elsewhere, 0x240);
  EXPECT_EQ(rig.control.player.state.basePort, 0x220);
}

TEST(DetectCard, LooksAtTheFirst255CharactersOnly) {
  uint16_t port = 0;
  // Called directly, since MemoryDos::GetEnv already cuts a value to 255 characters. The first
  // string fails on its fourth character; the second has 404 characters and is still accepted.
  EXPECT_FALSE(PortFromUltrasnd(std::string(255, '2'), &port));
  EXPECT_TRUE(PortFromUltrasnd("250," + std::string(400, '1'), &port));
  EXPECT_EQ(port, 0x250);
}

TEST(SharedPointers, HoldsTheEighteenEntriesInOrder) {
  Rig rig;
  PlayerStartup(rig.control);
  PlayerState& s = rig.control.player.state;
  const void* expected[kSharedPointerCount] = {
      &s.basePort,
      &s.loadError,
      &s.volumeScale,
      &s.msCounter,
      &s.dramLoad,
      &s.dramFree,
      &s.channels[0],
      &volumeTable[0],
      &s.sampleInfo.sampleDramAddr[0],
      &s.sampleInfo.sampleLength[0],
      &s.sampleInfo.sampleVolume[0],
      &s.sampleInfo.sampleLoopStart[0],
      &s.sampleInfo.sampleLoopLength[0],
      &s.effectTables.effectDramAddr[0],
      &s.effectTables.effectLength[0],
      &s.effectTables.effectVolume[0],
      &s.effectTables.effectLoopStart[0],
      &s.effectTables.effectLoopLength[0],
  };
  // A host sees the record as 18 pointers in a row.
  const void* entries[kSharedPointerCount];
  // Copied as bytes because the fields point to different types; the comparison holds as long as
  // they lie without gaps.
  std::memcpy(entries, &rig.control.sharedPointers, sizeof entries);
  for (int i = 0; i < kSharedPointerCount; ++i)
    EXPECT_EQ(entries[i], expected[i]) << "entry " << i + 1;
}

}  // namespace
}  // namespace trombulato
