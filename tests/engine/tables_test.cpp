// The lookup tables at their boundaries, and the rules that tie them together.
#include "engine/state/tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "loader/module_layout.h"

namespace trombulato {
namespace {

// An entry is twice the note's index, the byte offset of a 16-bit word: 428 gives 24, note 12.
// Each pair of cases holds the two ends of one note's range, so 114 to 120 all give 68.
TEST(PeriodToNote, BoundariesOfTheRanges) {
  struct Case {
    uint16_t period;
    uint8_t entry;
  };
  const Case cases[] = {{0, 70},   {113, 70}, {114, 68}, {120, 68}, {121, 66}, {127, 66},
                        {405, 24}, {428, 24}, {429, 22}, {453, 22}, {721, 4},  {762, 4},
                        {763, 2},  {808, 2},  {809, 0},  {856, 0}};
  for (const Case& c : cases) EXPECT_EQ(periodToNote[c.period], c.entry) << "period " << c.period;
}

TEST(PeriodToNote, EveryPeriodGoesToTheNoteAtOrAboveIt) {
  for (int p = 1; p < kPeriodToNoteSize; ++p) {
    const int note = periodToNote[p] / 2;
    ASSERT_EQ(periodToNote[p] % 2, 0);
    EXPECT_GE(periodTable[note], p) << "period " << p;
    // Note 35 ends row 0; the entry after it belongs to the next finetune row and would not bound
    // the range from below.
    if (note < 35) {
      EXPECT_LT(periodTable[note + 1], p) << "period " << p;
    }
  }
}

TEST(FreqTable, TellingEntriesAndRounding) {
  PlayerState s;
  BuildFreqTable(s);
  struct Case {
    uint16_t period;
    uint16_t entry;
  };
  // Half of 3030 is 1515, so the remainder 1510 rounds down to 253 and 1520 rounds up to 207.
  const Case cases[] = {{108, 1094},
                        {113, 1045},
                        {214, 552},
                        {428, 276},
                        {508, 233},
                        {856, 138},
                        {907, 130},
                        {908, 130},
                        // Remainders just below and above half of 3030: 466 gives 768,100 = 253 *
                        // 3030 + 1510, 572 gives 625,700 = 206 * 3030 + 1520.
                        {466, 253},
                        {572, 207}};
  for (const Case& c : cases) EXPECT_EQ(s.freqTable[c.period], c.entry) << "period " << c.period;
  // Starts at 109 because 108 is the first entry built. Neighbours may be equal, as 907 and 908
  // both round to 130.
  for (int p = 109; p < kFreqTableSize; ++p) EXPECT_LE(s.freqTable[p], s.freqTable[p - 1]) << p;
}

TEST(FreqTable, EntriesBelow108AreNeverWrittenAndARebuildIsTheSame) {
  PlayerState s;
  // A marker just below the first built entry shows a write that starts one too early.
  s.freqTable[107] = 0x1234;
  BuildFreqTable(s);
  EXPECT_EQ(s.freqTable[107], 0x1234);
  EXPECT_EQ(s.freqTable[0], 0);
  PlayerState again;
  BuildFreqTable(again);
  BuildFreqTable(again);
  // 801 entries of two bytes cover periods 108 to 908; entry 107 stays out, as only one of the
  // states holds the marker.
  EXPECT_EQ(std::memcmp(s.freqTable + 108, again.freqTable + 108, 801 * 2), 0);
}

TEST(PeriodTable, RowsFallAndTheTwoOffCurveEntries) {
  for (int row = 0; row < kFinetuneRows; ++row) {
    for (int note = 1; note < kNotesPerRow; ++note) {
      EXPECT_LT(periodTable[row * 36 + note], periodTable[row * 36 + note - 1])
          << "row " << row << " note " << note;
    }
  }
  // Finetune -8 is row 0 one note lower, but for its note 10.
  EXPECT_EQ(periodTable[8 * 36], 907);
  // With 907 put in front, note n here equals note n - 1 of row 0; only note 10 departs from that.
  for (int note = 1; note < kNotesPerRow; ++note) {
    EXPECT_EQ(periodTable[8 * 36 + note], note == 10 ? 504 : periodTable[note - 1]) << note;
  }
  EXPECT_EQ(periodTable[13 * 36 + 17], 338);
  EXPECT_EQ(periodTable[7 * 36 + 35], 108);  // the smallest of the table
  // PeriodAt takes a byte offset, so a note counts two bytes on top of its row's.
  EXPECT_EQ(PeriodAt(7 * kPeriodRowBytes + 2 * 35), 108);
  EXPECT_EQ(PeriodAt(2 * 12), 428);
  EXPECT_EQ(PeriodAt(15 * kPeriodRowBytes), 862);
  // These bounds keep every table period within the built part of freqTable.
  for (uint16_t p : periodTable) {
    EXPECT_GE(p, 108);
    EXPECT_LE(p, 907);
  }
}

TEST(SmallTables, SineVolumePanAndSignatures) {
  EXPECT_EQ(sineTable[0], 0);
  EXPECT_EQ(sineTable[16], 255);
  EXPECT_EQ(sineTable[1], 25);
  EXPECT_EQ(sineTable[31], 25);
  // The half wave mirrors around entry 16; entry 0 has no partner within the 32.
  for (int i = 1; i < 32; ++i) EXPECT_EQ(sineTable[i], sineTable[32 - i]) << i;

  EXPECT_EQ(volumeTable[0], 20000);
  EXPECT_EQ(volumeTable[63], 57216);
  for (int v = 0; v < 64; ++v) {
    EXPECT_EQ(volumeTable[v] & 0x0F, 0) << v;
    if (v > 0) {
      EXPECT_GT(volumeTable[v], volumeTable[v - 1]) << v;
    }
  }

  const uint8_t eight[16] = {6, 6, 8, 8, 8, 8, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7};
  EXPECT_EQ(std::memcmp(panTables[2], eight, 16), 0);
  const uint8_t four[4] = {6, 8, 8, 6};
  EXPECT_EQ(std::memcmp(panTables[0], four, 4), 0);
  EXPECT_EQ(panTables[1][5], 6);

  std::string signatures;
  // The explicit length takes exactly kSignatureBytes from each text, without relying on a
  // terminator, and the joined string checks the order too.
  for (const ModuleSignature& s : signatureTable) signatures.append(s.text, kSignatureBytes);
  EXPECT_EQ(signatures, "M.K.FLT46CHN8CHNOCTA");
}

}  // namespace
}  // namespace trombulato
