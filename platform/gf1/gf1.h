#pragma once
// The software GF1: the UltraSound card's synthesizer as the system sees it through its ports, and
// as the machine clocks it as a source of output frames.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/vector_level.h"
#include "platform/pc.h"
#include "platform/port_bus.h"

namespace trombulato {

constexpr uint16_t kDefaultCardBasePort = 0x220;
constexpr uint32_t kGf1MemoryBytes = 1u << 20;  // 1 MB of sample memory

class Gf1Card : public PortDevice, public AudioSource {
 public:
  // The card answering at `basePort`. `versions` picks the versions of its inner loops; they all
  // give the same output (the tests hold them to each other).
  explicit Gf1Card(uint16_t basePort = kDefaultCardBasePort,
                   VectorLevel versions = ChosenVectorLevel());
  ~Gf1Card() override;
  Gf1Card(const Gf1Card&) = delete;
  Gf1Card& operator=(const Gf1Card&) = delete;

  uint16_t basePort() const { return basePort_; }
  // Maps the card's two port windows, base+0x000..0x00F and base+0x100..0x10F.
  void MapOn(MappedBus& bus);

  // PortDevice: the bus's accesses to the card's ports.
  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;
  uint16_t in16(uint16_t port) override;
  void out16(uint16_t port, uint16_t value) override;
  // A run of card-memory stores, each with its full address (the loader's pattern), is applied
  // whole: one catch-up, one hold of the lock, the bytes copied in. Any other run goes one write
  // at a time.
  void WriteRun(const PortWriteRun& run) override;

  // AudioSource: the active voice count N; frames come at kChipClockHz / N per second.
  unsigned FrameDivisor() const override;
  // Renders frames after the analog output stage (DC removed).
  void Render(int16_t* stereo, size_t frames) override;
  double FrameRate() const { return double{kChipClockHz} / FrameDivisor(); }
  // The machine's clock, asked before every port access that reaches the sound to render the
  // frames due until then.
  void AttachClock(FrameClock* clock) override;
  // One thread alone reaches the card: its lock is left out.
  void SetOneThread(bool on) override;

  // The DC-removing output stage is on by default; off, Render gives the DAC's own sums.
  void SetDcFilter(bool enabled);
  // A listener's mute, beside the chip: the voices of `voices` (bit n for voice n) play on as
  // before (positions, loops, ramps, every register as the chip keeps it) and are left out of the
  // DACs' sums, as at the volume of silence; the other voices sound exactly as without it. From
  // the frames after those due now.
  void SetMutedVoices(uint32_t voices);
  uint32_t MutedVoices() const;

  // Read-only inspection for tests and tools. They see the live state, also while the chip is
  // held in reset, and change nothing.
  // A voice register (write number 0x00..0x0D) as a 16-bit read of its read number would give it
  // with the chip running; an 8-bit register sits in the high byte.
  uint16_t VoiceRegister(unsigned voice, uint8_t reg) const;
  uint8_t MemoryByte(uint32_t address) const;  // the address wraps at 1 MB
  uint8_t ResetRegister() const;               // global register 0x4C
  uint8_t MixControl() const;                  // the mix-control latch
  uint64_t FramesRendered() const;             // frames that ran (none run in reset)

 private:
  struct Chip;  // everything behind the ports (gf1_chip.h)

  uint16_t basePort_;
  std::unique_ptr<Chip> chip_;
};

}  // namespace trombulato
