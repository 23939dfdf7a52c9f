// Where trombulato-render ends a song: the row reads it counts come from the song position, so a
// retrigger in the middle of a row (which sets its channel's tick count back to 0) is no row, and
// a row that jumps onto itself is still seen as read each time.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/module_builder.h"
#include "tests/tools/in_process.h"
#include "tests/tools/tool_process.h"
#include "tools/render/render_command.h"

namespace trombulato {
namespace {

using testing::ProcessOutcome;
using testing::ReadLines;
using testing::ReadTickLog;
using testing::TempFolder;
using testing::WriteFile;
namespace fs = std::filesystem;

constexpr uint8_t kExtended = 0xE;
constexpr uint8_t kPositionJump = 0xB;

double SoundSeconds(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return -1;
  sf_close(f);
  return double(info.frames) / info.samplerate;
}

ModuleBuilder Song() {
  ModuleBuilder b("M.K.");
  b.Sample(1, testing::SquareWave(), 64, 0, 32);
  return b;
}

struct RowsCase {
  const char* name;
  std::vector<uint8_t> module;
  int rowsPlayed;  // rows read before the render ends (speed 6: six tick lines each)
};

class RenderRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(RenderRows, EndsAfterTheRowsTheSongPlays) {
  const RowsCase& c = GetParam();
  TempFolder dir;
  WriteFile(dir.path / "song.mod", c.module);
  const ProcessOutcome run =
      testing::RunInProcess(render::RenderCommand, "trombulato-render",
                            {"song.mod", "-o", "out.wav", "--ticks", "t.txt"}, dir.path);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadTickLog(dir.path / "t.txt").size(), size_t(c.rowsPlayed) * 6 + 1);
  EXPECT_NEAR(SoundSeconds(dir.path / "out.wav"), 0.021 + 0.120 * c.rowsPlayed, 0.003);
}

// Orders {0, 1}; channel 0 retriggers its note every 3 ticks (E93) on order 0's first rows and
// order 1's; order 1's row 3 jumps back to the start. The song plays 64 + 4 rows.
std::vector<uint8_t> Retriggers() {
  ModuleBuilder b = Song();
  b.Orders({0, 1});
  for (int row = 0; row < 8; ++row) b.SetCell(0, row, 0, 1, 428, kExtended, 0x93);
  for (int row = 0; row < 4; ++row) b.SetCell(1, row, 0, 1, 214, kExtended, 0x93);
  b.SetCell(1, 3, 2, 0, 0, kPositionJump, 0);
  return b.Build();
}

// One order whose first row jumps to order 0 again: the song position after each read is the one
// before it. The render ends at its second read after the first (the jump's target is only known
// to repeat once it is read again).
std::vector<uint8_t> JumpOntoItself() {
  ModuleBuilder b = Song();
  b.Orders({0});
  b.SetCell(0, 0, 0, 1, 428, kPositionJump, 0);
  return b.Build();
}

INSTANTIATE_TEST_SUITE_P(Songs, RenderRows,
                         ::testing::Values(RowsCase{"RetriggerInTheMiddleOfARow", Retriggers(), 68},
                                           RowsCase{"RowThatJumpsOntoItself", JumpOntoItself(), 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trombulato
