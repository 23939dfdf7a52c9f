// Runs of port writes given to the card at once: the card ends exactly as the same writes made
// one by one leave it (memory, the byte above the last, the latches, the sound of a voice resting
// on a stored byte), whether it takes the run whole or write by write.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/recording_bus.h"
#include "tests/platform/gf1_fixture.h"

namespace trombulato {
namespace {

using testing::CardOnBus;
using Source = PortWriteRun::Source;

// The loader's pattern: each byte with its full address.
std::vector<PortWriteRun::Step> Upload(uint16_t base) {
  auto port = [base](uint16_t offset) { return static_cast<uint16_t>(base + offset); };
  return {
      {port(0x103), 8, Source::kFixed, 0x43}, {port(0x104), 16, Source::kCounterLow, 0},
      {port(0x103), 8, Source::kFixed, 0x44}, {port(0x105), 8, Source::kCounterHigh, 0},
      {port(0x107), 8, Source::kData, 0},
  };
}

std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(seed + 37 * i);
  return out;
}

// A card as a test leaves it before the run: out of reset or not, with a stopped voice resting on
// `rest` (its output is held and summed once per block) and a voice looping over the last byte,
// where it reads the byte above it (the copy of byte 0).
void Prepare(CardOnBus& gus, bool running, uint32_t rest) {
  if (!running) return;
  gus.Run(14);
  gus.PokeBytes(rest, {40});
  gus.PokeBytes(0, {-90});
  gus.Play(0, rest, rest, rest + 2, 0, 3000, 7, 0x03);
  gus.Play(1, 0xFFFF0, 0xFFFF0, 0xFFFFF, 0x0100, 3500, 3, 0x08);  // a quarter byte a frame
  gus.Position(0x04, 0xFFFFF, 0x1E0);
}

struct State {
  std::vector<uint8_t> memory;
  uint8_t select;
  uint16_t low;
  uint8_t high;
  std::vector<int16_t> sound;
  bool operator==(const State&) const = default;
};

State Inspect(CardOnBus& gus, const std::vector<uint32_t>& addresses) {
  State s;
  for (const uint32_t a : addresses) s.memory.push_back(gus.card.MemoryByte(a));
  s.select = gus.bus.in8(gus.Port(0x103));
  s.low = gus.Read16(0x43);
  s.high = gus.Read8(0x44);
  s.sound = gus.Render(256);
  return s;
}

TEST(Gf1WriteRun, AnUploadRunLeavesTheCardAsItsWritesOneByOne) {
  struct Case {
    const char* what;
    uint32_t first;
    size_t count;
    bool running;
  };
  const Case kCases[] = {
      {"over a 64 KB line", 0x0FFF0, 40, true},
      {"over the end of memory, onto byte 0", 0xFFFF8, 16, true},
      {"with address bits above the card's twenty", 0x3FFFFC, 9, true},
      {"one byte", 0x00123, 1, true},
      {"in reset: latches only", 0x00100, 8, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = Bytes(c.count, static_cast<uint8_t>(c.first));
    // A stored byte under the resting voice.
    const uint32_t rest = (c.first + std::min<uint32_t>(2, c.count - 1)) & 0xFFFFF;
    std::vector<uint32_t> addresses = {0, 0xFFFFF, rest};
    for (size_t u = 0; u <= c.count; ++u) addresses.push_back((c.first + u - 1) & 0xFFFFF);

    const std::vector<PortWriteRun::Step> pattern = Upload(0x220);
    const PortWriteRun run{pattern, c.first, bytes};
    CardOnBus whole;
    CardOnBus single;
    CardOnBus untouched;
    for (CardOnBus* gus : {&whole, &single, &untouched}) {
      Prepare(*gus, c.running, rest);
      gus->Render(256);
    }

    whole.bus.WriteRun(run);
    RecordingBus oneByOne(&single.bus);  // a recording bus makes the writes one at a time
    oneByOne.WriteRun(run);
    ASSERT_EQ(oneByOne.log().size(), 5 * c.count);

    const State got = Inspect(whole, addresses);
    EXPECT_EQ(got, Inspect(single, addresses));
    EXPECT_EQ(got.select, 0x44);
    EXPECT_EQ(got.low, (c.first + c.count - 1) & 0xFFFF);
    if (c.running) {
      EXPECT_EQ(got.memory.back(), bytes.back());  // the last byte at its address
      EXPECT_NE(got.sound, Inspect(untouched, addresses).sound) << "the voices sound the bytes";
    } else {
      EXPECT_EQ(got.memory[2], 0);
    }
  }
}

TEST(Gf1WriteRun, AnyOtherRunGoesWriteByWrite) {
  // Pan positions for voices 4..7 (the voice number from the counter), and an upload whose
  // address register is another one's: neither is the upload the card takes whole.
  const std::vector<PortWriteRun::Step> pans = {
      {0x322, 8, Source::kCounterLow, 0},
      {0x323, 8, Source::kFixed, 0x0C},
      {0x325, 8, Source::kData, 0},
  };
  const std::vector<PortWriteRun::Step> odd = [] {
    std::vector<PortWriteRun::Step> steps = Upload(0x220);
    steps[0].value = 0x41;
    return steps;
  }();
  const std::vector<uint8_t> bytes = {0x01, 0x05, 0x0A, 0x0F};
  for (const std::vector<PortWriteRun::Step>* pattern : {&pans, &odd}) {
    SCOPED_TRACE(pattern == &pans ? "pans" : "another address register");
    CardOnBus whole;
    CardOnBus single;
    Prepare(whole, true, 0x500);
    Prepare(single, true, 0x500);
    const PortWriteRun run{*pattern, 4, bytes};
    whole.bus.WriteRun(run);
    RecordingBus oneByOne(&single.bus);
    oneByOne.WriteRun(run);
    for (unsigned v = 4; v < 8; ++v) {
      EXPECT_EQ(whole.card.VoiceRegister(v, 0x0C), single.card.VoiceRegister(v, 0x0C));
      if (pattern == &pans) {
        EXPECT_EQ(whole.card.VoiceRegister(v, 0x0C), bytes[v - 4] << 8);
      }
    }
    const std::vector<uint32_t> addresses = {0, 1, 2, 3, 4, 5, 6, 7, 0x500};
    EXPECT_EQ(Inspect(whole, addresses), Inspect(single, addresses));
  }
}

}  // namespace
}  // namespace trombulato
