#include <cstring>

#include "card/card_interface.h"
#include "engine/state/tables.h"
#include "loader/load_steps.h"
#include "loader/loader.h"
#include "loader/module_layout.h"

namespace trombulato {

namespace {

constexpr uint32_t kPieceBytes = 65536;  // one 64 KB piece of a DOS block
constexpr uint16_t kPieceParagraphs = 4096;
constexpr uint16_t kLongestRead = 65535;  // one DOS read moves at most this much

// Leaves a failure's code in loadError and returns it.
uint16_t Failed(PlayerState& s, uint16_t result) {
  s.loadError = result;
  return result;
}

// The layout from the signature, or the 15-sample layout (read again from the start, 600 bytes)
// when none matches. A file shorter than its layout's header is not a module.
uint16_t ReadHeader(LoadContext& c) {
  PlayerState& s = c.p.state;
  s.volumeScale = 64;
  const uint16_t got = DosRead(c, c.headerBuffer, kHeaderBytes31);
  s.channelCount = 4;
  if (const ModuleSignature* signature =
          FindSignature(signatureTable, c.headerBuffer + kSignatureOffset)) {
    c.thirtyOneSamples = true;
    s.volumeScale = signature->volumeScale;
    s.channelCount = signature->channels;
    s.sampleCount = kSamples31;
    return got == kHeaderBytes31 ? kLoadOk : Failed(s, kLoadIncomplete);
  }
  DosRewind(c);
  c.thirtyOneSamples = false;
  s.sampleCount = kSamples15;
  return DosRead(c, c.headerBuffer, kHeaderBytes15) == kHeaderBytes15 ? kLoadOk
                                                                      : Failed(s, kLoadIncomplete);
}

// Whole 64 KB pieces as 65,535 bytes and then one (a DOS read moves at most 65,535), then the rest
// into the next piece. Pattern data that ends early leaves no playable song.
uint16_t ReadPatterns(LoadContext& c, uint32_t size) {
  uint16_t segment = c.p.state.patternSegment;
  uint32_t got = 0;
  for (uint32_t left = size; left >= kPieceBytes; left -= kPieceBytes) {
    got += DosReadToBlock(c, segment, 0, kLongestRead);
    got += DosReadToBlock(c, segment, kLongestRead, 1);
    segment = static_cast<uint16_t>(segment + kPieceParagraphs);
  }
  got += DosReadToBlock(c, segment, 0, static_cast<uint16_t>(size % kPieceBytes));
  return got == size ? kLoadOk : Failed(c.p.state, kLoadIncomplete);
}

// Reads count bytes and drops them, through the scratch block.
void SkipBytes(LoadContext& c, uint32_t count) {
  while (count > 0) {
    const uint16_t n = static_cast<uint16_t>(count < kLongestRead ? count : kLongestRead);
    DosReadToBlock(c, c.scratchSegment, 0, n);
    count -= n;
  }
}

// Sample i's bytes into card memory from dramLoad on, and its entry of the sample table.
void LoadSample(LoadContext& c, int i) {
  PlayerState& s = c.p.state;
  SampleInfo& info = s.sampleInfo;
  const SampleRecordFields record = ReadSampleRecord(c.headerBuffer + SampleRecordOffset(i));
  info.sampleLength[i] = 0;
  const uint16_t words = record.lengthWords;
  if (words >= 3) {
    // The sample fields hold at most 65,534 bytes: a longer sample is cut there, and the rest of
    // its bytes are read and dropped so that the next sample starts at its own place in the file.
    const uint32_t stored = 2u * words;
    const uint16_t bytes =
        stored > kLongestSampleBytes ? kLongestSampleBytes : static_cast<uint16_t>(stored);
    // Sample data that ends early is common in real files: the missing bytes go to the card as
    // zeros, and the sample loads with silence at its end.
    const uint16_t got = DosReadToBlock(c, c.scratchSegment, 0, bytes);
    // The card has 1 MB and its addresses do not wrap: a sample that would pass the end is left
    // off the card and has no data (length 0, address as it was).
    if (s.dramLoad <= kCardMemoryBytes && bytes + 1u <= kCardMemoryBytes - s.dramLoad) {
      info.sampleLength[i] = bytes;
      info.sampleDramAddr[i] = s.dramLoad;
      s.dramLoad = UploadSample(c.p, s.dramLoad, c.scratchSegment, bytes, got);
    }
    SkipBytes(c, stored - bytes);
  }
  // The finetune byte is kept as read; the engine masks it to its low four bits where it uses it.
  info.sampleFinetune[i] = record.finetune;
  info.sampleVolume[i] = static_cast<uint16_t>((info.sampleVolume[i] & 0xFF00) | record.volume);
  // Words in the 31-sample layout, bytes in the 15-sample one; taken in 32 bits, so that neither
  // the doubling nor the loop's end can wrap round into the sample.
  const uint32_t unit = LoopUnitBytes(c.thirtyOneSamples);
  uint32_t loopStart = unit * record.loopStart;
  uint32_t loopLength = unit * record.loopLength;
  const uint32_t length = info.sampleLength[i];
  // A damaged record's loop may lie outside its sample, and the voice would then play other
  // samples' card memory: a loop that starts at or past the sample's end is no loop, and one that
  // runs past the end is cut to it.
  if (loopStart >= length) {
    loopStart = 0;
    loopLength = 0;
  } else if (loopStart + loopLength > length) {
    loopLength = length - loopStart;
  }
  info.sampleLoopStart[i] = static_cast<uint16_t>(loopStart);
  info.sampleLoopLength[i] = static_cast<uint16_t>(loopLength);
}

// The song, the pattern block and the samples, from a file positioned at its start.
uint16_t ParseBody(LoadContext& c) {
  PlayerState& s = c.p.state;
  if (const uint16_t result = ReadHeader(c); result != kLoadOk) return result;
  s.songLength = c.headerBuffer[SongLengthOffset(c.thirtyOneSamples)];
  s.restartPos = c.headerBuffer[RestartOffset(c.thirtyOneSamples)];
  std::memcpy(s.orderTable, c.headerBuffer + OrderTableOffset(c.thirtyOneSamples), kOrderPositions);

  // Counted in 16 bits: a highest order value of 255 means 256 patterns, so every pattern the
  // order table names is read.
  uint16_t patternCount = 0;
  for (uint8_t order : s.orderTable) {
    if (order + 1u > patternCount) patternCount = static_cast<uint16_t>(order + 1u);
  }
  const uint32_t size = uint32_t{patternCount} * PatternBytes(s.channelCount);
  uint16_t patterns = 0;
  if (const uint16_t result = DosAllocate(c, static_cast<uint16_t>(size / 16), &patterns);
      result != kLoadOk) {
    return result;
  }
  s.patternSegment = patterns;
  // A module that does not load counts as not loaded, so nobody would release its pattern block
  // later: it goes back at once.
  if (const uint16_t result = ReadPatterns(c, size); result != kLoadOk) {
    DosFree(c, patterns);
    return result;
  }

  const int sampleCount = SamplesInLayout(c.thirtyOneSamples);
  if (const uint16_t result = DosAllocate(c, kScratchParagraphs, &c.scratchSegment);
      result != kLoadOk) {
    DosFree(c, patterns);
    return result;
  }
  s.dramLoad = s.dramFree;
  for (int i = 0; i < sampleCount; ++i) LoadSample(c, i);
  DosFree(c, c.scratchSegment);
  return kLoadOk;
}

}  // namespace

uint16_t ParseModule(LoadContext& c) {
  const uint16_t result = ParseBody(c);
  // A failed load holds no pattern block, so the segment must name none.
  if (result != kLoadOk) c.p.state.patternSegment = 0;
  WritePanPositions(c.p);
  return result;
}

}  // namespace trombulato
