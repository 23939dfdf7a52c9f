// Where the software card is installed on the emulated bus.

#include "platform/installed_pc.h"

#include <gtest/gtest.h>

namespace trombulato {
namespace {

TEST(Installation, TheCardSitsWhereTheVariableSaysWhenACardCanBeSetThere) {
  EXPECT_EQ(InstalledCardPort("240,3,3,5,5"), 0x240);
  EXPECT_EQ(InstalledCardPort("210,1,1,7,5"), 0x210);
  EXPECT_EQ(InstalledCardPort("260,1,1,7,5"), 0x260);
  EXPECT_EQ(InstalledCardPort(""), 0x220);
  EXPECT_EQ(InstalledCardPort("22,0"), 0x220);
  EXPECT_EQ(InstalledCardPort("270,1,1,7,5"), 0x220);  // no card has that jumper setting
  EXPECT_EQ(InstalledCardPort("2 0,1"), 0x220);        // 0x100
}

}  // namespace
}  // namespace trombulato
