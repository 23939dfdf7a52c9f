// The effects as people read them, beside the hex that trackers write: every command and every
// sub-command of E, with the player's own readings (a break row in decimal digits with the low one
// unchecked, a volume as it is played, the slides of 5 and 6 as x - y).

#include "tools/common/effect_names.h"

#include <gtest/gtest.h>

#include <string>

namespace trombulato {
namespace {

// Checks the text and the hex shown for an effect against a table of hand-written expectations.
// Each table row becomes one test, which asks for the name twice, without and with the Unicode
// flag, and then for the hex. The tests share no state, so a row can be added or moved freely.
struct NameCase {
  uint8_t command;
  // Two hex digits, x high and y low: 0x37 reads as "3 7" in an arpeggio. Under command E the high
  // digit picks the sub-command, so 0x93 is retrigger with a value of 3.
  uint8_t parameter;
  const char* ascii;
  const char* unicode;  // nullptr: the same as ascii
  // Three upper-case digits, the command and then both parameter digits, zeros kept: 0x9 with 0x09
  // gives "909".
  const char* hex;
};

class EffectNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(EffectNames, NameAndHex) {
  const NameCase& c = GetParam();
  EXPECT_EQ(tools::EffectName(c.command, c.parameter, false), c.ascii);
  // A row with no Unicode text still checks something: the flag must leave its name unchanged.
  EXPECT_EQ(tools::EffectName(c.command, c.parameter, true), c.unicode ? c.unicode : c.ascii);
  EXPECT_EQ(tools::EffectHex(c.command, c.parameter), c.hex);
}

// The rows sit on the edges of each reading. A break to 0x1A is 1 * 10 + 10 = 20 and 0x5F is 5 *
// 10 + 15 = 65, while 0xFF is expected as 63, not 165. Offset 0x09 is 9 * 256 = 2304. With both
// digits set, 0x55 cancels to 0 under command 5 but stays +5 under A. Command F changes from speed
// to tempo between 0x1F and 0x20.
INSTANTIATE_TEST_SUITE_P(
    Commands, EffectNames,
    ::testing::Values(NameCase{0x0, 0x00, "", nullptr, "000"},
                      NameCase{0x0, 0x37, "arpeggio 3 7", nullptr, "037"},
                      NameCase{0x1, 0x10, "porta up 16", "porta \u2191 16", "110"},
                      NameCase{0x2, 0x03, "porta down 3", "porta \u2193 3", "203"},
                      NameCase{0x3, 0x00, "tone porta", nullptr, "300"},
                      NameCase{0x3, 0x20, "tone porta 32", nullptr, "320"},
                      NameCase{0x4, 0x48, "vibrato 4/8", nullptr, "448"},
                      NameCase{0x5, 0x03, "porta+vol -3", nullptr, "503"},
                      NameCase{0x5, 0x55, "porta+vol 0", nullptr, "555"},
                      NameCase{0x6, 0xF0, "vibrato+vol +15", nullptr, "6F0"},
                      NameCase{0x7, 0x44, "tremolo (n/a)", nullptr, "744"},
                      NameCase{0x8, 0x80, "pan (n/a)", nullptr, "880"},
                      NameCase{0x9, 0x09, "offset 2304", nullptr, "909"},
                      NameCase{0xA, 0x30, "vol slide +3", nullptr, "A30"},
                      NameCase{0xA, 0x05, "vol slide -5", nullptr, "A05"},
                      NameCase{0xA, 0x55, "vol slide +5", nullptr, "A55"},  // x wins
                      NameCase{0xB, 0x05, "jump to 5", nullptr, "B05"},
                      NameCase{0xC, 0x30, "volume 48", nullptr, "C30"},
                      NameCase{0xC, 0x40, "volume 63", nullptr, "C40"},  // as it is played
                      NameCase{0xD, 0x10, "break to row 10", nullptr, "D10"},
                      NameCase{0xD, 0x1A, "break to row 20", nullptr, "D1A"},
                      NameCase{0xD, 0x5F, "break to row 65", nullptr, "D5F"},
                      NameCase{0xD, 0xFF, "break to row 63", nullptr, "DFF"},
                      NameCase{0xE, 0x00, "filter (n/a)", nullptr, "E00"},
                      NameCase{0xE, 0x12, "fine porta up 2", "fine porta \u2191 2", "E12"},
                      NameCase{0xE, 0x2F, "fine porta down 15", "fine porta \u2193 15", "E2F"},
                      NameCase{0xE, 0x63, "loop (n/a)", nullptr, "E63"},
                      NameCase{0xE, 0x93, "retrigger 3", nullptr, "E93"},
                      NameCase{0xE, 0xA4, "fine vol +4", nullptr, "EA4"},
                      NameCase{0xE, 0xB4, "fine vol -4", nullptr, "EB4"},
                      NameCase{0xE, 0xC2, "note cut 2", nullptr, "EC2"},
                      NameCase{0xE, 0xD1, "note delay 1", nullptr, "ED1"},
                      NameCase{0xE, 0xE1, "pattern delay (n/a)", nullptr, "EE1"},
                      NameCase{0xF, 0x00, "speed 0 (n/a)", nullptr, "F00"},
                      NameCase{0xF, 0x1F, "speed 31", nullptr, "F1F"},
                      NameCase{0xF, 0x20, "tempo 32", nullptr, "F20"},
                      NameCase{0xF, 0x7D, "tempo 125", nullptr, "F7D"}));

}  // namespace
}  // namespace trombulato
