// The launcher's command line.

#include "launcher/arguments.h"

#include <gtest/gtest.h>

#include <vector>

namespace trombulato {
namespace {

TEST(Arguments, OnlyHelpAndVersionAreAnswered) {
  struct Case {
    // The whole argv, program name first; never empty, since the failure message reads its last
    // word.
    std::vector<const char*> args;
    Invocation expected;
  };
  // An empty word still counts as an argument, and two options that are valid alone are refused
  // together.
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
    // Unlike main's argv, no null pointer follows the last word, so the count alone bounds the
    // read.
    EXPECT_EQ(ParseArguments(static_cast<int>(c.args.size()), c.args.data()), c.expected)
        << c.args.size() << " words, last " << c.args.back();
  }
}

}  // namespace
}  // namespace trombulato
