// The player's screen composed for terminals of every size, in process: nothing passes the width
// (so nothing can wrap), the keys stay on the last line, and what does not fit goes in order (the
// pattern view, then columns, then channels, announced as "+N channels").

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/module_builder.h"
#include "tools/common/machine_time.h"
#include "tools/play/screen_text.h"
#include "tools/play/song_view.h"
#include "tools/play/view_cache.h"

namespace trombulato {
namespace {

using play::Frame;
using play::ModuleFacts;
using play::ViewState;

struct Song {
  explicit Song(const char* signature) {
    ModuleBuilder b(signature);
    b.Title("known song").Orders({0});
    b.Sample(1, std::vector<uint8_t>(64, 0x20), 64, 0, 32);
    b.RecordAt(1).name = "kick drum";
    for (int c = 0; c < b.channels(); ++c) b.SetCell(0, 10, c, 1, 428, 0x4, 0x48);
    bytes = b.Build();
    tools::ReadModuleSummary(bytes, &facts.summary);
    facts.file = "known.mod";
    facts.title = "known song";
    facts.format = facts.summary.FormatName();
    facts.channels = facts.summary.channels;
    facts.songLength = 1;
    for (const auto& s : facts.summary.samples) facts.sampleNames.push_back(s.name);
    facts.duration = 7.7;
    facts.bytes = bytes;
    state.module = &facts;
    state.sound = "sound: test";
    state.moment.rowKnown = true;
    state.moment.row = 10;
    state.moment.position.channelCount = static_cast<uint16_t>(facts.channels);
    state.moment.position.speed = 6;
    state.moment.position.phaseStep = 214748364;  // 50 ticks a second
    for (int c = 0; c < facts.channels; ++c) {
      ChannelState& ch = state.moment.channels[c];
      ch.sampleNum = 1;
      ch.period = 428;
      ch.command = 0x4;
      ch.parameter = 0x48;
      ch.vuLevel = 40;
    }
  }
  std::vector<uint8_t> bytes;
  ModuleFacts facts;
  ViewState state;
};

std::vector<std::string> Texts(const Frame& frame) {
  std::vector<std::string> lines;
  for (const play::Line& line : frame) lines.push_back(line.Text());
  return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Lines that start with a channel's number and end with its effect's hex.
int ChannelLines(const std::vector<std::string>& lines) {
  int n = 0;
  for (const std::string& line : lines) {
    n += line.size() > 3 && line[1] >= '1' && line[1] <= '8' && line[2] == ' ' &&
         line.ends_with("448");
  }
  return n;
}

struct SizeCase {
  int width;
  int height;
  bool unicode;
};

class ViewSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ViewSizes, NothingPassesTheWidthAndTheKeysStayLast) {
  const SizeCase& size = GetParam();
  for (const char* signature : {"M.K.", "8CHN"}) {
    SCOPED_TRACE(signature);
    Song song(signature);
    play::ViewCache rows;
    for (const bool help : {false, true}) {
      song.state.help = help;
      const Frame frame = play::ComposeView(song.state, size.width, size.height,
                                            play::GlyphsFor(size.unicode), rows);
      ASSERT_LE(static_cast<int>(frame.size()), size.height);
      for (const play::Line& line : frame) {
        EXPECT_LE(line.used(), size.width) << line.Text();
        EXPECT_EQ(line.used(), play::Columns(line.Text())) << line.Text();
      }
      EXPECT_EQ(static_cast<int>(frame.size()), size.height);
      // Below four lines only the song's name and time are left.
      if (size.height < 4) continue;
      EXPECT_EQ(frame.back().Text().rfind(help ? "h close help" : "h help", 0), 0u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, ViewSizes,
                         ::testing::Values(SizeCase{40, 10, false}, SizeCase{40, 10, true},
                                           SizeCase{80, 24, true}, SizeCase{100, 30, false},
                                           SizeCase{200, 60, true}, SizeCase{20, 5, false},
                                           SizeCase{12, 3, false}));

// A time in tenths, as every tool shows a time or a length: a time rounded down (never ahead of
// the song), a length to the nearest tenth, which carries into the minutes.
TEST(View, TimesAndLengthsInTenths) {
  struct Case {
    double seconds;
    bool nearest;
    const char* text;
  };
  for (const Case c :
       {Case{0, false, "0:00.0"}, Case{1.94, true, "0:01.9"}, Case{1.96, false, "0:01.9"},
        Case{1.96, true, "0:02.0"}, Case{59.97, false, "0:59.9"}, Case{59.97, true, "1:00.0"},
        Case{3725.25, false, "62:05.2"}}) {
    EXPECT_EQ(tools::ClockText(c.seconds, c.nearest), c.text) << c.seconds << " " << c.nearest;
  }
}

TEST(View, SmallTerminalsDropThePatternViewThenColumnsThenChannels) {
  Song eight("8CHN");
  play::ViewCache rows;
  const auto view = [&](int w, int h) {
    return Texts(play::ComposeView(eight.state, w, h, play::GlyphsFor(false), rows));
  };
  // Everything at 200x60: the header, all eight channel lines with the sample's name and the
  // effect by name and in hex, and the pattern view with the current row marked.
  const auto big = view(200, 60);
  EXPECT_TRUE(Has(big, "known.mod")) << big[0];
  EXPECT_TRUE(Has(big, "\"known song\""));
  EXPECT_TRUE(Has(big, "8CHN, 8 channels"));
  EXPECT_TRUE(Has(big, "order 0/1"));
  EXPECT_TRUE(Has(big, "50 ticks/s"));
  EXPECT_TRUE(Has(big, " 8 ")) << "channel 8";
  EXPECT_TRUE(Has(big, "kick drum"));
  EXPECT_TRUE(Has(big, "vibrato 4/8"));
  EXPECT_TRUE(Has(big, "|ch 8"));
  EXPECT_TRUE(Has(big, "10>|C-2 01 448|C-2 01 448"));
  EXPECT_FALSE(Has(big, "channels not shown"));
  EXPECT_FALSE(Has(big, "+"));

  // 80x24: the pattern view keeps all channels with shorter cells.
  EXPECT_TRUE(Has(view(80, 24), "10>|C-2 448|C-2 448"));
  // 60 columns: the channel lines would lose a column, so the pattern view goes first.
  const auto narrow = view(60, 30);
  EXPECT_FALSE(Has(narrow, "|ch 1"));
  EXPECT_TRUE(Has(narrow, "kick drum"));
  // 40x10: shorter columns, the sample's name gone at last, and channels announced.
  const auto small = view(40, 10);
  EXPECT_FALSE(Has(small, "|ch 1"));
  EXPECT_TRUE(Has(small, "+"));
  bool announced = false;
  for (const std::string& line : small) {
    if (line.rfind("+", 0) == 0) {
      EXPECT_EQ(line, "+" + std::to_string(8 - ChannelLines(small)) + " channels");
      announced = true;
    }
  }
  EXPECT_TRUE(announced);
  EXPECT_FALSE(Has(view(30, 30), "kick drum"));
  EXPECT_TRUE(Has(view(30, 30), "448"));  // the hex stays longest
}

TEST(View, PatternRowsScrollWithTheSong) {
  Song four("M.K.");
  play::ViewCache rows;
  for (const int row : {0, 10, 63}) {
    four.state.moment.row = row;
    const auto lines = Texts(play::ComposeView(four.state, 100, 30, play::GlyphsFor(false), rows));
    char mark[8];
    std::snprintf(mark, sizeof mark, "%2d>|", row);
    EXPECT_TRUE(Has(lines, mark)) << row;
    // Rows before 0 and after 63 are blank, never another pattern's.
    EXPECT_EQ(Has(lines, "63 |"), row > 50 && row != 63);
  }
}

}  // namespace
}  // namespace trombulato
