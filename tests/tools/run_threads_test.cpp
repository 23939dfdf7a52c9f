// trombulato-run under load from its control channel: the song plays in the timer interrupt on
// the clock's thread (the sound device's or the pacing thread) while the main thread reads the
// song under the interrupt guard, fires effects, changes the gain, pauses and resumes, and the
// end of the passes wakes the main loop from the interrupt. Under ThreadSanitizer the run's own
// report of a race would end it with an error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/run_fixture.h"

namespace trombulato {
namespace {

using namespace testing;

class RunUnderRequests : public ::testing::TestWithParam<const char*> {};

TEST_P(RunUnderRequests, ServesEveryRequestWhileTheSongPlays) {
  RunFolder f;
  std::vector<std::string> args = {"--effects", "fx", "--repeat", "0"};
  if (std::string(GetParam()) == "pacing") {
    args.insert(args.end(), {"--device", "none"});
  }
  args.insert(args.end(),
              {"song.mod", "--", "sh", "-c",
               "for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do "
               "trombulato-ctl status >/dev/null; trombulato-ctl effect $((i % 2 + 1)) >/dev/null;"
               "trombulato-ctl gain $((i % 7)) >/dev/null; trombulato-ctl pause >/dev/null; "
               "trombulato-ctl resume >/dev/null || exit 9; done; sleep 1.5; "
               "trombulato-ctl status; trombulato-ctl effect 1 >/dev/null || exit 8"});
  RunProcess run(f.dir.path, args, f.Environment());
  EXPECT_EQ(run.Wait(), 0) << run.err();
  // The song of 1.28 seconds has played its one pass by now; the effects go on without it.
  EXPECT_EQ(run.out(), "error no music is playing: the song has played its passes\n");
  EXPECT_EQ(run.err(), "");
}

INSTANTIATE_TEST_SUITE_P(Clocks, RunUnderRequests, ::testing::Values("device", "pacing"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace trombulato
