#pragma once
// The module file's layout, in one place: the header's offsets in the 31-sample and the 15-sample
// layout, the sample record's fields, the signatures at byte 1080 and the channels they give, and
// the four bytes of a pattern cell. The loader and the sequencer read files through these, the
// tools recognise and describe them through these, and the module writers write them through
// these, so that no two of them can disagree. Constants and inline functions only (it builds for
// DOS as well).

#include <cstddef>
#include <cstdint>

namespace trombulato {

constexpr uint16_t kTitleBytes = 20;
constexpr uint16_t kFirstSampleRecord = 20;
constexpr uint16_t kSampleRecordBytes = 30;
constexpr int kSamples31 = 31;
constexpr int kSamples15 = 15;
constexpr uint16_t kSignatureOffset = 1080;
constexpr uint16_t kSignatureBytes = 4;
constexpr uint16_t kHeaderBytes31 = 1084;
constexpr uint16_t kHeaderBytes15 = 600;
constexpr uint16_t kOrderTableBytes = 128;
constexpr uint16_t kRowsPerPattern = 64;
constexpr uint16_t kCellBytes = 4;

// The fields of a sample record, at their offsets in it.
constexpr uint16_t kSampleNameBytes = 22;
constexpr uint16_t kRecordLength = 22;      // big-endian, in words
constexpr uint16_t kRecordFinetune = 24;    // the low four bits, two's complement
constexpr uint16_t kRecordVolume = 25;      // 0..64
constexpr uint16_t kRecordLoopStart = 26;   // big-endian; words (31 samples) or bytes (15)
constexpr uint16_t kRecordLoopLength = 28;  // big-endian; the loop start's unit

constexpr int SamplesInLayout(bool thirtyOneSamples) {
  return thirtyOneSamples ? kSamples31 : kSamples15;
}
constexpr uint16_t HeaderBytes(bool thirtyOneSamples) {
  return thirtyOneSamples ? kHeaderBytes31 : kHeaderBytes15;
}
// Where sample `index` (from 0) has its record.
constexpr uint16_t SampleRecordOffset(int index) {
  return static_cast<uint16_t>(kFirstSampleRecord + kSampleRecordBytes * index);
}
// The song length follows the last record; the restart position and the order table follow it.
constexpr uint16_t SongLengthOffset(bool thirtyOneSamples) {
  return SampleRecordOffset(SamplesInLayout(thirtyOneSamples));
}
constexpr uint16_t RestartOffset(bool thirtyOneSamples) {
  return static_cast<uint16_t>(SongLengthOffset(thirtyOneSamples) + 1);
}
constexpr uint16_t OrderTableOffset(bool thirtyOneSamples) {
  return static_cast<uint16_t>(SongLengthOffset(thirtyOneSamples) + 2);
}
// The order positions a song plays: its song length, at most the order table's 128 (positions
// 128 and up do not exist).
constexpr uint16_t PlayedLength(uint16_t songLength) {
  return songLength < kOrderTableBytes ? songLength : kOrderTableBytes;
}
// Loop fields count words in the 31-sample layout and bytes in the 15-sample one.
constexpr uint32_t LoopUnitBytes(bool thirtyOneSamples) {
  return thirtyOneSamples ? 2 : 1;
}
// One pattern of `channels`: 64 rows of one cell per channel.
constexpr uint32_t PatternBytes(uint32_t channels) {
  return channels * kRowsPerPattern * kCellBytes;
}
// Cell (row, channel) of pattern `pattern`, counted from the start of the pattern data.
constexpr uint32_t CellOffset(uint32_t pattern, uint32_t row, uint32_t channel, uint32_t channels) {
  return pattern * PatternBytes(channels) + (row * channels + channel) * kCellBytes;
}

constexpr uint16_t ReadBigEndian16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] << 8 | at[1]);
}
constexpr void WriteBigEndian16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value & 0xFF);
}

// A sample record's numbers as stored (the name aside).
struct SampleRecordFields {
  uint16_t lengthWords = 0;
  uint8_t finetune = 0;
  uint8_t volume = 0;
  uint16_t loopStart = 0;   // in the layout's unit
  uint16_t loopLength = 0;  // in the layout's unit
};

constexpr SampleRecordFields ReadSampleRecord(const uint8_t* record) {
  SampleRecordFields f;
  f.lengthWords = ReadBigEndian16(record + kRecordLength);
  f.finetune = record[kRecordFinetune];
  f.volume = record[kRecordVolume];
  f.loopStart = ReadBigEndian16(record + kRecordLoopStart);
  f.loopLength = ReadBigEndian16(record + kRecordLoopLength);
  return f;
}
constexpr void WriteSampleRecord(uint8_t* record, const SampleRecordFields& f) {
  WriteBigEndian16(record + kRecordLength, f.lengthWords);
  record[kRecordFinetune] = f.finetune;
  record[kRecordVolume] = f.volume;
  WriteBigEndian16(record + kRecordLoopStart, f.loopStart);
  WriteBigEndian16(record + kRecordLoopLength, f.loopLength);
}

// One pattern cell (sample 0: none; period 0: no note).
struct PatternCell {
  uint8_t sample = 0;   // the upper nibble in byte 0, the lower one in byte 2
  uint16_t period = 0;  // 12 bits
  uint8_t command = 0;  // 4 bits
  uint8_t parameter = 0;
  constexpr bool operator==(const PatternCell&) const = default;
};

constexpr PatternCell DecodeCell(const uint8_t* bytes) {
  PatternCell c;
  c.sample = static_cast<uint8_t>((bytes[0] & 0xF0) | (bytes[2] >> 4));
  c.period = static_cast<uint16_t>(((bytes[0] & 0x0F) << 8) | bytes[1]);
  c.command = static_cast<uint8_t>(bytes[2] & 0x0F);
  c.parameter = bytes[3];
  return c;
}
constexpr void EncodeCell(const PatternCell& c, uint8_t* bytes) {
  bytes[0] = static_cast<uint8_t>((c.sample & 0xF0) | ((c.period >> 8) & 0x0F));
  bytes[1] = static_cast<uint8_t>(c.period & 0xFF);
  bytes[2] = static_cast<uint8_t>(((c.sample & 0x0F) << 4) | (c.command & 0x0F));
  bytes[3] = c.parameter;
}

// A signature at byte 1080, compared byte for byte (case included). In another tracker's table a
// '#' stands for any decimal digit, and the digits then give the channel count.
struct ModuleSignature {
  char text[kSignatureBytes];
  uint8_t channels;     // 0: the digits give them
  uint8_t volumeScale;  // the player's scale for that many channels; 0 where the player plays none
};

// The player's signatures, compared in this order: the first that matches fixes the 31-sample
// layout and the channel count; without one the file has the 15-sample layout and 4 channels.
inline constexpr ModuleSignature signatureTable[] = {
    {{'M', '.', 'K', '.'}, 4, 64}, {{'F', 'L', 'T', '4'}, 4, 64}, {{'6', 'C', 'H', 'N'}, 6, 48},
    {{'8', 'C', 'H', 'N'}, 8, 32}, {{'O', 'C', 'T', 'A'}, 8, 32},
};
static_assert(sizeof signatureTable / sizeof signatureTable[0] == 5);

// Other trackers' signatures under which the 31-sample layout holds the same cells, for other
// channel counts: the tools play such a file as the player's own layout with the channels widened
// to 4, 6 or 8 (a "FLT8" file stores each 8-channel pattern as two 4-channel ones, its order
// positions naming them by the first's number). The player itself takes none of them. Compared
// after the player's signatures, so that "6CHN" and "8CHN" never reach "#CHN".
inline constexpr ModuleSignature modVariantSignatures[] = {
    {{'M', '!', 'K', '!'}, 4, 0}, {{'F', 'L', 'T', '8'}, 8, 0}, {{'C', 'D', '8', '1'}, 8, 0},
    {{'O', 'K', 'T', 'A'}, 8, 0}, {{'T', 'D', 'Z', '1'}, 1, 0}, {{'T', 'D', 'Z', '2'}, 2, 0},
    {{'T', 'D', 'Z', '3'}, 3, 0}, {{'#', 'C', 'H', 'N'}, 0, 0}, {{'#', '#', 'C', 'H'}, 0, 0},
};

// Other trackers' signatures of the 31-sample layout, which the player does not take: a file
// with one of them is a module of another dialect or with more channels, never the 15-sample
// layout by chance. The rows are compared after the player's, so "6CHN" and "8CHN" never reach
// "#CHN".
inline constexpr ModuleSignature otherTrackerSignatures[] = {
    {{'M', '!', 'K', '!'}, 4, 0}, {{'M', '&', 'K', '!'}, 4, 0}, {{'F', 'L', 'T', '8'}, 8, 0},
    {{'C', 'D', '8', '1'}, 8, 0}, {{'C', 'D', '6', '1'}, 6, 0}, {{'O', 'K', 'T', 'A'}, 8, 0},
    {{'T', 'D', 'Z', '1'}, 1, 0}, {{'T', 'D', 'Z', '2'}, 2, 0}, {{'T', 'D', 'Z', '3'}, 3, 0},
    {{'N', '.', 'T', '.'}, 4, 0}, {{'F', 'E', 'S', 'T'}, 4, 0}, {{'L', 'A', 'R', 'D'}, 4, 0},
    {{'N', 'S', 'M', 'S'}, 4, 0}, {{'F', 'A', '0', '4'}, 4, 0}, {{'F', 'A', '0', '6'}, 6, 0},
    {{'F', 'A', '0', '8'}, 8, 0}, {{'#', 'C', 'H', 'N'}, 0, 0}, {{'#', '#', 'C', 'H'}, 0, 0},
    {{'#', '#', 'C', 'N'}, 0, 0},
};

constexpr bool SignatureMatches(const ModuleSignature& s, const uint8_t* at) {
  for (int i = 0; i < kSignatureBytes; ++i) {
    const bool digit = at[i] >= '0' && at[i] <= '9';
    if (s.text[i] == '#' ? !digit : static_cast<uint8_t>(s.text[i]) != at[i]) return false;
  }
  return true;
}

// The channels a matching signature gives: its own, or its digits' number.
constexpr int SignatureChannels(const ModuleSignature& s, const uint8_t* at) {
  if (s.channels != 0) return s.channels;
  int n = 0;
  for (int i = 0; i < kSignatureBytes; ++i) {
    if (s.text[i] == '#') n = n * 10 + (at[i] - '0');
  }
  return n;
}

// The first row of `table` that the four bytes at `at` match, or nullptr.
template <size_t N>
constexpr const ModuleSignature* FindSignature(const ModuleSignature (&table)[N],
                                               const uint8_t* at) {
  for (const ModuleSignature& s : table) {
    if (SignatureMatches(s, at)) return &s;
  }
  return nullptr;
}

}  // namespace trombulato
