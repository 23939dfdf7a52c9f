// The card's fast render path against a plain frame-by-frame model of the chip written here from
// its rules: random register settings, loops and ramps, rendered in random chunks, compared frame
// for frame and register for register, with every version of the card's inner loops (which must
// also give each other's bits exactly).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/platform/gf1_fixture.h"

namespace trombulato {
namespace {

using testing::CardOnBus;

constexpr uint32_t kMemory = 1u << 20;
constexpr uint32_t kTopPosition = (1u << 29) - 1;  // 20.9 positions wrap above this

struct RefVoice {
  uint8_t control = 0x03;
  uint16_t fc = 0;
  uint32_t start = 0;  // 20.9
  uint32_t end = 0;
  uint32_t position = 0;
  uint8_t rate = 0;
  uint8_t rampStart = 0;
  uint8_t rampEnd = 0;
  uint16_t volume = 0;  // 12 bits
  uint8_t pan = 0;
  uint8_t rampControl = 0x03;
};

// The chip, one frame at a time, as its rules say.
struct RefCard {
  std::vector<int8_t> memory = std::vector<int8_t>(kMemory, 0);
  std::array<RefVoice, 32> voices{};
  unsigned active = 14;
  uint64_t frame = 0;
  bool dc = false;
  std::array<double, 2> level{};  // the output stage's, with 16 fraction bits

  static int64_t Gain(int v) {  // 24 fraction bits; V <= 0 is silence
    return v <= 0 ? 0 : int64_t{256 + (v & 0xFF)} << (v >> 8);
  }
  static int PanCut(int p) {
    static constexpr int kTable[16] = {0,   16,  48,  80,  112, 144, 176,  208,
                                       240, 320, 384, 464, 592, 720, 1008, 1 << 20};
    return kTable[p];
  }
  static int64_t FloorShift(int64_t x, int bits) {  // floor(x / 2^bits), written out
    const int64_t d = int64_t{1} << bits;
    return x >= 0 ? x / d : -((-x + d - 1) / d);
  }

  static void Step(RefVoice& v) {
    const int64_t d = v.fc >> 1;
    const bool loop = v.control & 0x08;
    const bool bidi = v.control & 0x10;
    const bool back = v.control & 0x40;
    const int64_t pos = v.position;
    int64_t next = back ? pos - d : pos + d;
    const bool past = back ? next < v.start : next > v.end;
    if (past) {
      const int64_t bound = back ? v.start : v.end;
      const int64_t over = back ? v.start - next : next - v.end;
      if (loop && bidi) {
        next = back ? bound + over : bound - over;
        v.control ^= 0x40;
      } else if (loop) {
        next = back ? int64_t{v.end} - over : int64_t{v.start} + over;
      } else if (!(v.rampControl & 0x04)) {
        v.control |= 0x01;
        next = pos;
      }
    }
    v.position =
        static_cast<uint32_t>(((next % (int64_t{kTopPosition} + 1)) + int64_t{kTopPosition} + 1) %
                              (int64_t{kTopPosition} + 1));
  }

  static void Ramp(RefVoice& v) {
    const int step = v.rate & 0x3F;
    const int low = v.rampStart << 4;
    const int high = v.rampEnd << 4;
    const bool loop = v.rampControl & 0x08;
    const bool bidi = v.rampControl & 0x10;
    const bool down = v.rampControl & 0x40;
    int next = down ? v.volume - step : v.volume + step;
    const bool past = down ? next < low : next > high;
    if (past) {
      const int over = down ? low - next : next - high;
      if (loop && bidi) {
        next = down ? low + over : high - over;
        v.rampControl ^= 0x40;
      } else if (loop) {
        next = down ? high - over : low + over;
      } else {
        next = down ? low : high;
        v.rampControl |= 0x01;
      }
    }
    v.volume = static_cast<uint16_t>(std::clamp(next, 0, 4095));
  }

  std::pair<int16_t, int16_t> Frame() {
    int32_t left = 0;
    int32_t right = 0;
    for (unsigned i = 0; i < active; ++i) {
      RefVoice& v = voices[i];
      const uint32_t n = (v.position >> 9) % kMemory;
      const int64_t f = (v.position >> 1) & 0xFF;
      const int64_t s = ((256 - f) * memory[n] * 256 + f * memory[(n + 1) % kMemory] * 256) / 256;
      left += static_cast<int32_t>(FloorShift(s * Gain(v.volume - PanCut(v.pan)), 24));
      right += static_cast<int32_t>(FloorShift(s * Gain(v.volume - PanCut(15 - v.pan)), 24));
      const bool running = (v.control & 0x03) == 0;
      if (running) Step(v);
      const unsigned period = std::array<unsigned, 4>{1, 8, 64, 512}[v.rate >> 6];
      if ((v.rampControl & 0x03) == 0 && (frame + i) % period == 0) Ramp(v);
    }
    ++frame;
    int32_t out[2] = {std::clamp(left, -32768, 32767), std::clamp(right, -32768, 32767)};
    if (dc) OutputStage(out);
    return {static_cast<int16_t>(out[0]), static_cast<int16_t>(out[1])};
  }

  // The analog stage: a first-order high-pass at 10 Hz on each channel, a frame at a time. The
  // level, with 16 fraction bits, follows L[n] = a L[n-1] + k x[n], each frame moving k/65536 of
  // the way to the input (a = 1 - k/65536, k for the frame rate in force); the output is x less
  // L / 65536 rounded, saturated to 16 bits.
  void OutputStage(int32_t* out) {
    const double rate = 617400.0 / active;
    const int64_t k = std::lround(65536.0 * (1.0 - std::exp(-2.0 * M_PI * 10.0 / rate)));
    const double a = static_cast<double>(65536 - k) / 65536;
    for (int c = 0; c < 2; ++c) {
      level[c] = a * level[c] + static_cast<double>(k * out[c]);
      const int64_t rounded = std::llrint(level[c] / 65536);
      out[c] = static_cast<int32_t>(std::clamp<int64_t>(out[c] - rounded, -32768, 32767));
    }
  }
};

// The model and a card with each version of its inner loops the machine has, programmed alike
// through the card's ports.
struct Pair {
  explicit Pair(bool dc) {
    ref.dc = dc;
    for (VectorLevel l :
         {VectorLevel::kPlain, VectorLevel::kBaseline, VectorLevel::kAvx2, VectorLevel::kAvx512}) {
      if (l > MachineVectorLevel()) break;
      cards.push_back(std::make_unique<CardOnBus>(0x220, dc, l));
      cards.back()->Write8(0x4C, 0x03);
    }
  }

  void Active(unsigned n) {
    for (auto& gus : cards) gus->Write8(0x0E, static_cast<uint8_t>(0xC0 | (n - 1)));
    ref.active = n;
  }
  void Poke(uint32_t address, int8_t value) {
    for (auto& gus : cards) gus->Poke(address, static_cast<uint8_t>(value));
    ref.memory[address] = value;
  }
  void Write(uint8_t voice, const RefVoice& v) {
    for (auto& gus : cards) Program(*gus, voice, v);
    ref.voices[voice] = v;
  }
  static void Program(CardOnBus& gus, uint8_t voice, const RefVoice& v) {
    gus.Voice(voice);
    gus.Write8(0x00, 0x03);
    gus.Write8(0x0D, 0x03);
    gus.Write16(0x02, static_cast<uint16_t>(v.start >> 16));
    gus.Write16(0x03, static_cast<uint16_t>(v.start));
    gus.Write16(0x04, static_cast<uint16_t>(v.end >> 16));
    gus.Write16(0x05, static_cast<uint16_t>(v.end));
    gus.Write16(0x0A, static_cast<uint16_t>(v.position >> 16));
    gus.Write16(0x0B, static_cast<uint16_t>(v.position));
    gus.Write16(0x01, v.fc);
    gus.Write8(0x06, v.rate);
    gus.Write8(0x07, v.rampStart);
    gus.Write8(0x08, v.rampEnd);
    gus.Write16(0x09, static_cast<uint16_t>(v.volume << 4));
    gus.Write8(0x0C, v.pan);
    gus.Write8(0x0D, v.rampControl);
    gus.Write8(0x00, v.control);
  }

  // Renders `frames` on all and compares every frame and then every voice's registers. The
  // versions agree to the bit; the card's output stage runs the model's filter with its products
  // grouped (in fours, for the vector units), so its rounding may differ by an LSB.
  void Render(size_t frames, const std::string& what) {
    const std::vector<int16_t> out = cards[0]->Render(frames);
    for (size_t c = 1; c < cards.size(); ++c) {
      ASSERT_EQ(cards[c]->Render(frames), out)
          << what << ": " << cards[c]->card.FramesRendered() << " frames in, the "
          << VectorLevelName(static_cast<VectorLevel>(c)) << " versions differ from the plain";
    }
    const int tolerance = ref.dc ? 1 : 0;
    for (size_t i = 0; i < frames; ++i) {
      const auto [l, r] = ref.Frame();
      ASSERT_NEAR(out[2 * i], l, tolerance) << what << " frame " << ref.frame - 1;
      ASSERT_NEAR(out[2 * i + 1], r, tolerance) << what << " frame " << ref.frame - 1;
    }
    for (unsigned i = 0; i < 32; ++i) {
      const RefVoice& v = ref.voices[i];
      const std::string where = what + " voice " + std::to_string(i);
      for (const auto& gus : cards) {
        ASSERT_EQ(gus->card.VoiceRegister(i, 0x0A), (v.position >> 16) & 0x1FFF) << where;
        ASSERT_EQ(gus->card.VoiceRegister(i, 0x0B), v.position & 0xFFFF) << where;
        ASSERT_EQ(gus->card.VoiceRegister(i, 0x00), v.control << 8) << where;
        ASSERT_EQ(gus->card.VoiceRegister(i, 0x09), v.volume << 4) << where;
        ASSERT_EQ(gus->card.VoiceRegister(i, 0x0D), v.rampControl << 8) << where;
      }
    }
  }

  std::vector<std::unique_ptr<CardOnBus>> cards;  // by level, plain first
  RefCard ref;
};

enum class Kind { Loop, Bidirectional, OneShot, Rollover, RolloverWrap, Ramps, Anything };

struct Scenario {
  const char* name;
  Kind kind;
  bool dc;
  bool recount = false;  // the active voice count changes between chunks
};

// A voice of the scenario's kind over the sample at [base, base + bytes), the rest random.
RefVoice RandomVoice(std::mt19937& rng, Kind kind, uint32_t base, uint32_t bytes) {
  auto pick = [&](uint32_t lo, uint32_t hi) {
    return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
  };
  RefVoice v;
  // Loop bounds keep the top four of the nine fraction bits.
  const uint32_t a = ((base + pick(0, bytes / 2)) << 9) | (pick(0, 15) << 5);
  const uint32_t b = ((base + pick(bytes / 2, bytes - 1)) << 9) | (pick(0, 15) << 5);
  v.start = a;
  v.end = b;
  v.position = pick(a, b);
  // Slow, typical and fast steps, and the odd bit of FC that does not count.
  const uint32_t fcs[] = {pick(0, 64), pick(200, 1200), pick(1200, 8000), pick(8000, 0xFFFF)};
  v.fc = static_cast<uint16_t>(fcs[pick(0, 3)]);
  v.volume = static_cast<uint16_t>(pick(0, 1) ? pick(0xA00, 0xFFF) : pick(0, 4095));
  v.pan = static_cast<uint8_t>(pick(0, 15));
  v.rate = static_cast<uint8_t>(pick(0, 255));
  v.rampStart = static_cast<uint8_t>(pick(0, 0x80));
  v.rampEnd = static_cast<uint8_t>(pick(0x80, 0xFF));
  const uint8_t back = pick(0, 1) ? 0x40 : 0x00;
  v.rampControl = 0x03;
  switch (kind) {
    case Kind::Loop: v.control = 0x08 | back; break;
    case Kind::Bidirectional: v.control = 0x18 | back; break;
    case Kind::OneShot: v.control = back; break;
    case Kind::Rollover:
      v.control = back;
      v.rampControl = 0x07;
      break;
    case Kind::RolloverWrap:  // running on across the top of the position range
      v.control = back;
      v.rampControl = 0x07;
      v.position = back ? pick(0, 40000) : kTopPosition - pick(0, 40000);
      break;
    case Kind::Ramps:  // every rate class, both directions, plain, looped and turning
      v.control = static_cast<uint8_t>(pick(0, 1) ? 0x08 | back : 0x03);
      v.rampControl = static_cast<uint8_t>((pick(0, 1) ? 0x40 : 0x00) |
                                           (pick(0, 1) ? 0x08 : 0x18) * pick(0, 1));
      v.volume = static_cast<uint16_t>(pick(v.rampStart << 4, v.rampEnd << 4));
      break;
    case Kind::Anything:  // any control bits, bounds in any order, positions anywhere
      v.control = static_cast<uint8_t>(pick(0, 255) & 0x5B);
      v.rampControl = static_cast<uint8_t>(pick(0, 255) & 0x5F);
      if (pick(0, 1)) std::swap(v.start, v.end);
      if (pick(0, 3) == 0) v.position = pick(0, kTopPosition);
      break;
  }
  if (pick(0, 5) == 0) v.control |= 0x01;  // a voice that sits where it is, sounding
  return v;
}

TEST(Gf1FastPath, MatchesTheFrameByFrameModel) {
  const Scenario scenarios[] = {
      {"loop", Kind::Loop, false},
      {"bidirectional", Kind::Bidirectional, false},
      {"one-shot", Kind::OneShot, false},
      {"rollover", Kind::Rollover, false},
      {"rollover across the top", Kind::RolloverWrap, false},
      {"ramps", Kind::Ramps, false},
      {"anything", Kind::Anything, false},
      {"anything through the output stage", Kind::Anything, true},
      {"loops through the output stage, the voice count changing", Kind::Loop, true, true},
  };
  for (const Scenario& sc : scenarios) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
      std::mt19937 rng(seed * 7919u + static_cast<uint32_t>(sc.kind));
      auto pick = [&](uint32_t lo, uint32_t hi) {
        return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
      };
      Pair p(sc.dc);
      p.Active(pick(14, 32));
      // Samples at the bottom, somewhere, and at the top of memory (the byte above wraps to 0).
      const uint32_t bytes = pick(16, 600);
      const uint32_t bases[] = {0, pick(1, 0xF0000), kMemory - bytes};
      for (uint32_t base : bases) {
        for (uint32_t i = 0; i < bytes; ++i) {
          p.Poke(base + i, static_cast<int8_t>(pick(0, 255)));
        }
      }
      const unsigned voices = pick(1, 12);
      for (unsigned v = 0; v < voices; ++v) {
        const uint8_t voice = static_cast<uint8_t>(pick(0, 31));
        const uint32_t base = bases[pick(0, 2)];
        const Kind kind = sc.kind == Kind::RolloverWrap && v % 2 ? Kind::Rollover : sc.kind;
        p.Write(voice, RandomVoice(rng, kind, base, bytes));
      }
      const std::string what = std::string(sc.name) + " seed " + std::to_string(seed);
      for (int chunk = 0; chunk < 12; ++chunk) {
        p.Render(pick(0, 2) ? pick(1, 40) : pick(41, 700), what);
        if (::testing::Test::HasFatalFailure()) return;
        if (sc.recount && pick(0, 1) == 0) p.Active(pick(14, 32));
        if (pick(0, 3) == 0) {  // the system rewrites a voice between interrupts
          const uint8_t voice = static_cast<uint8_t>(pick(0, 31));
          p.Write(voice, RandomVoice(rng, sc.kind, bases[pick(0, 2)], bytes));
        }
        if (pick(0, 2) == 0) {  // or stores new bytes under a voice, a stopped one if any
          unsigned under = pick(0, 31);
          for (unsigned i = 0; i < 32; ++i) {
            const RefVoice& v = p.ref.voices[(under + i) % 32];
            if ((v.control & 0x03) != 0 && (v.rampControl & 0x03) != 0 && v.volume > 0x800) {
              under = (under + i) % 32;
              break;
            }
          }
          const uint32_t n = (p.ref.voices[under].position >> 9) % kMemory;
          p.Poke(n, static_cast<int8_t>(pick(0, 255)));
          p.Poke((n + 1) % kMemory, static_cast<int8_t>(pick(0, 255)));
        }
      }
    }
  }
}

}  // namespace
}  // namespace trombulato
