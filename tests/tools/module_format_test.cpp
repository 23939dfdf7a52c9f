// What the tools share, in process: which files are taken as modules and why others are not,
// the information read from a module's bytes, and names made safe for a terminal. All of it
// must hold on any bytes: a table of built files, then cut and random ones.

#include "tools/common/module_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/module_builder.h"
#include "tools/common/module_info.h"
#include "tools/common/sound_shaping.h"
#include "tools/common/visible_name.h"

namespace trombulato {
namespace {

using tools::ModuleVerdict;

// The base case for the 15-sample layout. It has no signature to recognise, so a verdict of
// playable has to come from every field being plausible: a printable title, volume 40 and orders 0
// and 1 with both patterns present.
std::vector<uint8_t> Plain15() {
  ModuleBuilder b = ModuleBuilder::FifteenSample();
  b.Title("old song");
  b.Sample(1, std::vector<uint8_t>(200, 0x10), 40);
  b.Orders({0, 1});
  return b.Build();
}

// A file of `size` zeros with `text` at `offset`.
std::vector<uint8_t> Marked(size_t offset, std::string_view text, size_t size = 2000) {
  // The copy is unchecked, so offset plus the text's length must stay within size. The zeros
  // around the text leave the marker as the one thing that can name a format.
  std::vector<uint8_t> bytes(size, 0);
  std::memcpy(bytes.data() + offset, text.data(), text.size());
  return bytes;
}

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct FormatCase {
  const char* name;
  std::vector<uint8_t> bytes;
  ModuleVerdict verdict;
  const char* what;  // a part of the name or the reason
};

class Recognition : public ::testing::TestWithParam<FormatCase> {};

// One body serves every row. The reason is searched for a fragment, so the wording around it may
// change without touching the table.
TEST_P(Recognition, NamesTheFormatOrTheFirstDoubt) {
  const FormatCase& c = GetParam();
  const tools::ModuleRecognition r = tools::RecogniseModule(c.bytes);
  EXPECT_EQ(r.verdict, c.verdict) << r.what;
  EXPECT_NE(r.what.find(c.what), std::string::npos) << r.what;
}

// Spoils one spot of an otherwise plausible 15-sample file, so that a refusal can be traced to the
// poked bytes. The offset counts from the start of the file.
std::vector<uint8_t> Poked15(size_t offset, std::vector<uint8_t> bytes) {
  ModuleBuilder b = ModuleBuilder::FifteenSample();
  b.Sample(1, std::vector<uint8_t>(200, 0x10), 40);
  b.Orders({0});
  b.Poke(offset, std::move(bytes));
  return b.Build();
}

INSTANTIATE_TEST_SUITE_P(
    Files, Recognition,
    ::testing::Values(
        FormatCase{"MK", ModuleBuilder("M.K.").Orders({0}).Build(), ModuleVerdict::kPlayable, ""},
        FormatCase{"FLT4", ModuleBuilder("FLT4").Build(), ModuleVerdict::kPlayable, ""},
        FormatCase{"SixChannels", ModuleBuilder("6CHN").Build(), ModuleVerdict::kPlayable, ""},
        FormatCase{"EightChannels", ModuleBuilder("8CHN").Build(), ModuleVerdict::kPlayable, ""},
        FormatCase{"Octa", ModuleBuilder("OCTA").Build(), ModuleVerdict::kPlayable, ""},
        FormatCase{"Plausible15", Plain15(), ModuleVerdict::kPlayable, ""},
        FormatCase{"Xm", Marked(0, "Extended Module: tune"), ModuleVerdict::kOtherFormat, "XM"},
        FormatCase{"S3m", Marked(44, "SCRM"), ModuleVerdict::kOtherFormat, "S3M"},
        FormatCase{"It", Marked(0, "IMPM"), ModuleVerdict::kOtherFormat, "IT"},
        FormatCase{"Mtm", Marked(0, "MTM\x10"), ModuleVerdict::kOtherFormat, "MTM"},
        FormatCase{"Stm", Marked(20, "!Scream!"), ModuleVerdict::kOtherFormat, "STM"},
        FormatCase{"Med", Marked(0, "MMD0"), ModuleVerdict::kOtherFormat, "MED"},
        FormatCase{"OctaMed", Marked(0, "MMD1"), ModuleVerdict::kOtherFormat, "OctaMED"},
        FormatCase{"Oktalyzer", Marked(0, "OKTASONG"), ModuleVerdict::kOtherFormat, "Oktalyzer"},
        FormatCase{"Composer669", Marked(0, "if"), ModuleVerdict::kOtherFormat, "669"},
        FormatCase{"MkWithMark", ModuleBuilder("M!K!").Build(), ModuleVerdict::kVariant, "M!K!"},
        FormatCase{"Cd81", ModuleBuilder("CD81").Build(), ModuleVerdict::kVariant, "CD81"},
        FormatCase{"TwoChn", ModuleBuilder("2CHN").Build(), ModuleVerdict::kVariant, "2CHN"},
        FormatCase{"TenCh", ModuleBuilder("10CH").Build(), ModuleVerdict::kTooManyChannels,
                   "10 channels; this player has 8"},
        FormatCase{"AnotherTrackersMark", ModuleBuilder("M&K!").Build(),
                   ModuleVerdict::kOtherFormat, "M&K!"},
        FormatCase{"TooShort", std::vector<uint8_t>(599, 0), ModuleVerdict::kImplausible,
                   "shorter"},
        FormatCase{"NoSongLength", Poked15(470, {0}), ModuleVerdict::kImplausible,
                   "song length is 0"},
        FormatCase{"LongSong", Poked15(470, {129}), ModuleVerdict::kImplausible,
                   "song length is 129"},
        FormatCase{"HighOrder", Poked15(472 + 5, {128}), ModuleVerdict::kImplausible,
                   "order position 5 names pattern 128"},
        FormatCase{"LoudSample", Poked15(20 + 30 * 2 + 25, {65}), ModuleVerdict::kImplausible,
                   "sample 3 has the volume 65"},
        FormatCase{"TitleEscape", Poked15(0, {'a', 0x1B, ']'}), ModuleVerdict::kImplausible,
                   "title"},
        FormatCase{"NameControl", Poked15(20 + 30 * 4, {'x', 0x07}), ModuleVerdict::kImplausible,
                   "sample 5's name"},
        FormatCase{"PatternsPastTheEnd",
                   ModuleBuilder::FifteenSample().Orders({0, 3}).TruncateTo(600 + 1024).Build(),
                   ModuleVerdict::kImplausible, "4 patterns need"},
        FormatCase{"SamplesFarPastTheEnd", Poked15(20 + 22, {0xFF, 0xFF}),
                   ModuleVerdict::kImplausible, "its samples need"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Recognition, RefusalsSayWhatThePlayerTakes) {
  const std::string other = tools::RefusalText({ModuleVerdict::kOtherFormat, "an XM module"});
  EXPECT_EQ(other,
            "an XM module; trombulato plays MOD files (M.K., M!K!, FLT4, FLT8, 6CHN, 8CHN, OCTA, "
            "1CHN to 8CHN, CD81, OKTA, TDZ1 to TDZ3 and the 15-sample layout)");
  EXPECT_EQ(tools::RefusalText({ModuleVerdict::kTooManyChannels, "16 channels; this player has 8"}),
            "16 channels; this player has 8");
  const std::string doubt = tools::RefusalText({ModuleVerdict::kImplausible, "its title ..."});
  EXPECT_EQ(doubt, "does not look like a module (its title ...); --force loads it anyway");
}

// A module's fields as the loader reads them: words doubled to bytes in the 31-sample layout,
// bytes as stored in the 15-sample one, the finetune's sign, names cut at their zero.
TEST(ModuleSummary, ReadsTheHeaderAsTheLoaderLaysItOut) {
  ModuleBuilder b("6CHN");
  b.Title("the title").Orders({0, 2, 1}).Restart(1);
  b.Record(3, {"lead", 500, 0x0E, 48, 100, 50});
  b.SetCell(2, 63, 5, 0x1F, 0x3FF, 0xE, 0x9A);
  const std::vector<uint8_t> bytes = b.Build();
  tools::ModuleSummary m;
  ASSERT_TRUE(tools::ReadModuleSummary(bytes, &m));
  EXPECT_EQ(m.title, "the title");
  EXPECT_EQ(m.signature, "6CHN");
  EXPECT_EQ(m.channels, 6);
  EXPECT_EQ(m.songLength, 3);
  EXPECT_EQ(m.restartPos, 1);
  EXPECT_EQ(m.patterns, 3);
  ASSERT_EQ(m.samples.size(), 31u);
  const tools::SampleSummary& s = m.samples[2];
  EXPECT_EQ(s.name, "lead");
  EXPECT_EQ(s.length, 1000u);
  EXPECT_EQ(s.loopStart, 200u);
  EXPECT_EQ(s.loopLength, 100u);
  EXPECT_EQ(s.volume, 48);
  EXPECT_EQ(s.finetune, -2);
  // Cells as the row sequencer decodes them; none read past the patterns the file has.
  const PatternCell cell = tools::ReadPatternCell(bytes, m, 2, 63, 5);
  EXPECT_EQ(cell.sample, 0x1F);
  EXPECT_EQ(cell.period, 0x3FF);
  EXPECT_EQ(cell.command, 0xE);
  EXPECT_EQ(cell.parameter, 0x9A);
  for (const auto& [pattern, row, channel] : {std::tuple{3, 0, 0}, {0, 64, 0}, {0, 0, 6}}) {
    const PatternCell none = tools::ReadPatternCell(bytes, m, pattern, row, channel);
    EXPECT_EQ(none.sample + none.period + none.command + none.parameter, 0);
  }
  const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 1084 + 6 * 4 * 64);
  EXPECT_EQ(tools::ReadPatternCell(cut, m, 2, 63, 5).parameter, 0);

  ModuleBuilder old = ModuleBuilder::FifteenSample();
  old.Record(1, {"x", 100, 0, 64, 10, 20});
  ASSERT_TRUE(tools::ReadModuleSummary(old.Build(), &m));
  EXPECT_FALSE(m.thirtyOneSamples);
  EXPECT_EQ(m.samples.size(), 15u);
  EXPECT_EQ(m.samples[0].loopStart, 10u);
  EXPECT_EQ(m.samples[0].loopLength, 20u);
}

// Every cut of a real layout and random bytes of every small length: no crash and no read past
// the buffer (the sanitizer build checks that), and a verdict for each.
TEST(Recognition, AnyBytesGetAVerdict) {
  const std::vector<uint8_t> full = ModuleBuilder("M.K.").Orders({0, 1}).Build();
  // A fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (size_t size = 0; size <= full.size(); size += 7) {
    // A copy of exactly this size, since a view into the full file would hide a read past the cut
    // from the sanitizer.
    std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(size));
    tools::ModuleSummary m;
    tools::RecogniseModule(cut);
    // 600 bytes is the whole 15-sample header, so a cut at 595 is refused and one at 602 is read,
    // although the signature at 1080 is gone.
    EXPECT_EQ(tools::ReadModuleSummary(cut, &m), size >= 600) << size;
    std::vector<uint8_t> noise(size);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    const tools::ModuleRecognition r = tools::RecogniseModule(noise);
    if (size > 0) {
      // Noise would need, among much else, 15 volume bytes of at most 64, about one chance in four
      // for each.
      EXPECT_NE(r.verdict, ModuleVerdict::kPlayable) << size;
    }
    tools::ReadModuleSummary(noise, &m);
  }
}

TEST(VisibleName, ControlCharactersBecomeEscapesAndLettersStay) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"song.mod", "song.mod"},
      {"a\x1b]0;owned\x07.wav", "a\\x1b]0;owned\\x07.wav"},
      {"tab\there\nline", "tab\\x09here\\x0aline"},
      {"del\x7f", "del\\x7f"},
      {"caf\xc3\xa9 \xe2\x99\xab", "caf\xc3\xa9 \xe2\x99\xab"},  // UTF-8 letters and signs
      {"c1 \xc2\x9b", "c1 \\xc2\\x9b"},                          // a C1 control in UTF-8
      {"raw \x9b[31m", "raw \\x9b[31m"},                         // a bare C1 byte
      {"cut \xe2\x99", "cut \\xe2\\x99"},                        // a sequence cut short
  };
  for (const Case& c : cases) EXPECT_EQ(tools::VisibleName(c.name), c.shown) << c.shown;
}

TEST(SoundShaping, GainSaturatesWithoutTheLimiterAndStereoGoesFromMonoToWide) {
  int16_t frames[] = {1000, -1000, 30000, 20000, 400, 0};
  tools::SoundShaping mono(tools::Shaping{0, 0});
  int16_t a[6];
  std::memcpy(a, frames, sizeof a);
  mono.Apply(a, 3);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[1], 0);
  EXPECT_EQ(a[2], 25000);
  EXPECT_EQ(a[3], 25000);
  EXPECT_EQ(a[4], 200);
  EXPECT_EQ(a[5], 200);

  tools::SoundShaping wide(tools::Shaping{0, 200});
  std::memcpy(a, frames, sizeof a);
  wide.Apply(a, 3);
  EXPECT_EQ(a[0], 2000);
  EXPECT_EQ(a[1], -2000);
  EXPECT_EQ(a[2], INT16_MAX);  // 40000 saturates
  EXPECT_EQ(a[3], 15000);

  tools::SoundShaping loud(tools::Shaping{20, 100, tools::Limiter::kOff});  // ten times
  std::memcpy(a, frames, sizeof a);
  loud.Apply(a, 3);
  EXPECT_EQ(a[0], 10000);
  EXPECT_EQ(a[1], -10000);
  EXPECT_EQ(a[2], INT16_MAX);
  EXPECT_EQ(a[4], 4000);

  EXPECT_TRUE(tools::SoundShaping(tools::Shaping{0, 100}).changesNothing());
  EXPECT_FALSE(tools::SoundShaping(tools::Shaping{0, 100, tools::Limiter::kOn}).changesNothing());
}

// The limiter, on by itself above 0 dB: below -4 dBFS (20,675) a sample is what the gain makes
// it, above it is bent towards -1 dBFS (29,205), which it never passes, and it keeps its order.
TEST(SoundShaping, LimiterBendsWhatWouldClipAndLeavesTheRest) {
  const tools::SoundShaping loud(tools::Shaping{20, 100});
  int16_t quiet[] = {1000, -2000};
  loud.Apply(quiet, 1);
  EXPECT_EQ(quiet[0], 10000);
  EXPECT_EQ(quiet[1], -20000);
  int16_t before = 0;
  for (int v = 2000; v <= 32767; v += 500) {
    int16_t f[] = {static_cast<int16_t>(v), static_cast<int16_t>(-v)};
    loud.Apply(f, 1);
    EXPECT_LE(f[0], 29205) << v;
    EXPECT_GE(f[1], -29205) << v;
    EXPECT_EQ(f[1], -f[0]) << v;
    EXPECT_GE(f[0], before) << v;
    before = f[0];
  }
  // Also widening past what the card gives is kept in, when the limiter is asked for.
  const tools::SoundShaping wide(tools::Shaping{0, 400, tools::Limiter::kOn});
  int16_t side[] = {20000, -20000};
  wide.Apply(side, 1);
  EXPECT_LE(side[0], 29205);
  EXPECT_EQ(side[1], -side[0]);
}

}  // namespace
}  // namespace trombulato
