#pragma once
// The card's state behind Gf1Card: latches, global registers, voices, memory, the output stage,
// and the port side's paths into them.

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "platform/gf1/gf1.h"
#include "platform/gf1/gf1_dc.h"
#include "platform/gf1/gf1_latch.h"
#include "platform/gf1/gf1_lock.h"
#include "platform/gf1/gf1_stages.h"
#include "platform/gf1/gf1_stretch.h"
#include "platform/gf1/gf1_voice.h"
#include "platform/zeroed_array.h"

namespace trombulato {

constexpr unsigned kCardVoices = 32;
constexpr unsigned kMinActiveVoices = 14;
constexpr unsigned kMaxActiveVoices = 32;
// Frames summed at a time (a multiple of four). A machine's call is some hundreds of frames: in
// one block, its per-block work (the fill, the voices' setup, the stretches' last groups) comes
// once; the rows (8 KB) stay in the first-level cache.
constexpr size_t kMixBlockFrames = 1024;

// Global register 0x4C bits.
constexpr uint8_t kResetRun = 0x01;  // 0 holds the chip in reset
constexpr uint8_t kResetDac = 0x02;  // the DACs are enabled
// Mix control bit 1 mutes the line output.
constexpr uint8_t kMixLineOutOff = 0x02;

struct Gf1Card::Chip {
  explicit Chip(VectorLevel versions);

  // The port side. Only the registers that sound depends on, or that the voices change, are
  // reached under the lock and after the frames due have been rendered.
  static bool ReachesSound(uint8_t reg);
  uint16_t ReadData();
  void WriteData(uint16_t value, uint16_t mask);
  // The locked paths, kept out of line so that a latch write stays a few instructions.
  [[gnu::noinline]] void StoreDram(uint8_t value);
  // The stores of a run, the first at `first` (the address counting up by one a byte), with the
  // latches left as its last write leaves them.
  void StoreDramRun(uint32_t first, std::span<const uint8_t> bytes);
  [[gnu::noinline]] void SetMixControl(uint8_t value);
  [[gnu::noinline]] void WriteSoundRegister(uint8_t reg, uint16_t value, uint16_t mask);
  // Renders every frame that is due before the access about to be applied.
  void CatchUp() {
    FrameClock* c = clock.load(std::memory_order_acquire);
    if (c && c->framesBehind()) c->CatchUp();
  }

  // The registers.
  uint16_t ReadRegister(uint8_t reg) const;  // 16-bit view; 8-bit registers in the high byte
  void WriteRegister(uint8_t reg, uint16_t value, uint16_t mask);
  uint16_t VoiceView(const Gf1Voice& v, uint8_t reg) const;
  void WriteVoice(Gf1Voice& v, uint8_t reg, uint16_t value, uint16_t mask);
  uint32_t DramAddress() const { return ((uint32_t{dramHigh} & 0x0F) << 16) | uint16_t{dramLow}; }
  // Registers 0x43 (low word) and 0x44 (high byte) of the card-memory address.
  void WriteDramAddress(bool high, uint16_t value, uint16_t mask) {
    if (high) {
      dramHigh = static_cast<uint8_t>((((dramHigh << 8) & ~mask) | (value & mask)) >> 8);
    } else {
      dramLow = static_cast<uint16_t>((dramLow & ~mask) | (value & mask));
    }
  }
  bool inReset() const { return (reset & kResetRun) == 0; }
  Gf1Voice& selected() { return voices[voiceSelect & 0x1F]; }
  void Render(int16_t* stereo, size_t frames);
  void Mix(int16_t* stereo, size_t frames);
  void RefreshStillVoices();
  void StoreByte(uint32_t address, int8_t value);

  const Gf1Stages& stages;  // the versions of the inner loops
  std::atomic<FrameClock*> clock{nullptr};
  mutable CardLock lock;
  // Card memory and, after its end, a copy of byte 0: the byte above the last one; then the bytes
  // a stretch's wide loads may take in (never played). Its pages are only touched where samples
  // are stored or voices play.
  ZeroedArray<int8_t> memory{kGf1MemoryBytes + 1 + kStretchReadPast};
  std::array<Gf1Voice, kCardVoices> voices{};

  // The port side's latches; the rest of the chip is reached under the lock.
  Latch<uint8_t> voiceSelect = 0;
  Latch<uint8_t> registerSelect = 0;
  Latch<uint16_t> dramLow = 0;
  Latch<uint8_t> dramHigh = 0;
  Latch<uint8_t> dmaControl = 0;
  Latch<uint8_t> timerControl = 0;
  Latch<uint8_t> samplingControl = 0;
  // Power-on mix control 0: line output on. The chip is silent anyway until the DACs are enabled.
  uint8_t mixControl = 0;
  // Written under the lock; read without it by the machine's clock, which asks for the frame
  // rate at every step.
  Latch<unsigned> activeVoices = kMinActiveVoices;
  uint8_t reset = 0;
  uint64_t frames = 0;

  bool dcEnabled = true;
  DcStage dc;
  std::array<int32_t, kMaxActiveVoices + 1> dcCoefficient{};  // by active voices
  // The sums of a block, with room for a stretch's last group running past its end.
  alignas(64) std::array<int32_t, kMixBlockFrames + kStretchRowPast> sumLeft{};
  alignas(64) std::array<int32_t, kMixBlockFrames + kStretchRowPast> sumRight{};

  // A still voice gives the same output every frame: its output is kept and summed once per block.
  // A voice's entry is stale after a write to its registers, all are after a write to card memory
  // or to the active voice count, and a voice's after it came to rest in a block.
  uint32_t staleVoices = ~0u;
  uint32_t liveVoices = 0;  // bit per voice: running or ramping
  std::array<int32_t, kCardVoices> stillLeft{};
  std::array<int32_t, kCardVoices> stillRight{};
  int32_t stillSumLeft = 0;  // over the active voices
  int32_t stillSumRight = 0;

  // The listener's mute (SetMutedVoices): those voices run into sums of their own, not heard.
  uint32_t mutedVoices = 0;
  alignas(64) std::array<int32_t, kMixBlockFrames + kStretchRowPast> unheardLeft{};
  alignas(64) std::array<int32_t, kMixBlockFrames + kStretchRowPast> unheardRight{};
};

}  // namespace trombulato
