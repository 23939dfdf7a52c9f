// The launcher's command line and where the software card is installed.

#include "launcher/arguments.h"

#include <gtest/gtest.h>

#include <vector>

#include "launcher/installation.h"

namespace trombulato {
namespace {

TEST(Arguments, OnlyHelpAndVersionAreAnswered) {
  struct Case {
    std::vector<const char*> args;
    Invocation expected;
  };
  const Case cases[] = {
      {{"trombulato"}, Invocation::kRun},
      {{"trombulato", "--help"}, Invocation::kHelp},
      {{"trombulato", "--version"}, Invocation::kVersion},
      {{"trombulato", "-h"}, Invocation::kUsageError},
      {{"trombulato", "data001.dat"}, Invocation::kUsageError},
      {{"trombulato", ""}, Invocation::kUsageError},
      {{"trombulato", "--help", "--version"}, Invocation::kUsageError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseArguments(static_cast<int>(c.args.size()), c.args.data()), c.expected)
        << c.args.size() << " words, last " << c.args.back();
  }
}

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
