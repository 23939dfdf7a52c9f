#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/gf1/gf1.h"
#include "platform/gf1/gf1_chip.h"

namespace trombulato {
namespace {

// Port offsets from the base port.
constexpr uint16_t kMixControl = 0x000;
constexpr uint16_t kIrqStatus = 0x006;
constexpr uint16_t kVoiceSelect = 0x102;
constexpr uint16_t kRegisterSelect = 0x103;
constexpr uint16_t kDataLow = 0x104;
constexpr uint16_t kDataHigh = 0x105;
constexpr uint16_t kDram = 0x107;
constexpr uint16_t kWindowSize = 0x010;  // each of the two port windows

// Global registers (write numbers; reads of 0x0E and 0x0F come as 0x8E and 0x8F).
constexpr uint8_t kRegActiveVoices = 0x0E;
constexpr uint8_t kRegActiveVoicesRead = 0x8E;
constexpr uint8_t kRegIrqSourceRead = 0x8F;
constexpr uint8_t kRegDmaControl = 0x41;
constexpr uint8_t kRegDramLow = 0x43;
constexpr uint8_t kRegDramHigh = 0x44;
constexpr uint8_t kRegTimerControl = 0x45;
constexpr uint8_t kRegSamplingControl = 0x49;
constexpr uint8_t kRegReset = 0x4C;
constexpr uint8_t kLastVoiceRegister = 0x0D;
constexpr uint8_t kReadOffset = 0x80;

constexpr uint8_t kNoVoiceIrq = 0xE0;

bool IsVoiceRead(uint8_t reg) {
  return reg >= kReadOffset && reg <= kReadOffset + 0x0D;
}

uint16_t HighWord(uint32_t position) {
  return static_cast<uint16_t>((position >> 16) & 0x1FFF);
}
uint16_t LowWord(uint32_t position) {
  return static_cast<uint16_t>(position);
}
uint32_t WithHigh(uint32_t position, uint16_t high) {
  return (uint32_t{high & 0x1FFFu} << 16) | (position & 0xFFFF);
}
uint32_t WithLow(uint32_t position, uint16_t low) {
  return (position & 0x1FFF0000) | low;
}
constexpr uint16_t kLoopLowMask = 0xFFE0;  // loop bounds keep the top four fraction bits

}  // namespace

Gf1Card::Chip::Chip(VectorLevel versions) : stages(Gf1StagesFor(versions)) {
  for (unsigned n = kMinActiveVoices; n <= kMaxActiveVoices; ++n) {
    dcCoefficient[n] = DcCoefficient(double{kChipClockHz} / n);
  }
}

uint16_t Gf1Card::Chip::VoiceView(const Gf1Voice& v, uint8_t reg) const {
  switch (reg) {
    case 0x00: return static_cast<uint16_t>(v.control << 8);
    case 0x01: return v.frequency;
    case 0x02: return HighWord(v.loopStart);
    case 0x03: return LowWord(v.loopStart);
    case 0x04: return HighWord(v.loopEnd);
    case 0x05: return LowWord(v.loopEnd);
    case 0x06: return static_cast<uint16_t>(v.rampRate << 8);
    case 0x07: return static_cast<uint16_t>(v.rampStart << 8);
    case 0x08: return static_cast<uint16_t>(v.rampEnd << 8);
    case 0x09: return static_cast<uint16_t>(v.volume << 4);
    case 0x0A: return HighWord(v.position);
    case 0x0B: return LowWord(v.position);
    case 0x0C: return static_cast<uint16_t>(v.pan << 8);
    case 0x0D: return static_cast<uint16_t>(v.rampControl << 8);
    default: return 0;
  }
}

void Gf1Card::Chip::WriteVoice(Gf1Voice& v, uint8_t reg, uint16_t value, uint16_t mask) {
  const uint16_t w = static_cast<uint16_t>((VoiceView(v, reg) & ~mask) | (value & mask));
  const uint8_t high = static_cast<uint8_t>(w >> 8);
  switch (reg) {
    case 0x00: v.control = high; break;  // stored as written
    case 0x01: v.frequency = w; break;
    case 0x02: v.loopStart = WithHigh(v.loopStart, w); break;
    case 0x03: v.loopStart = WithLow(v.loopStart, w & kLoopLowMask); break;
    case 0x04: v.loopEnd = WithHigh(v.loopEnd, w); break;
    case 0x05: v.loopEnd = WithLow(v.loopEnd, w & kLoopLowMask); break;
    case 0x06: v.rampRate = high; break;
    case 0x07: v.rampStart = high; break;
    case 0x08: v.rampEnd = high; break;
    case 0x09: v.volume = static_cast<uint16_t>(w >> 4); break;  // bits 3..0 are not kept
    case 0x0A: v.position = WithHigh(v.position, w); break;
    case 0x0B: v.position = WithLow(v.position, w); break;
    case 0x0C: v.pan = high & 0x0F; break;  // the pan register holds four bits
    case 0x0D: v.rampControl = high; break;
    default: break;
  }
}

uint16_t Gf1Card::Chip::ReadRegister(uint8_t reg) const {
  if (IsVoiceRead(reg)) {
    if (inReset()) return 0;  // the voices cannot be reached in reset
    return VoiceView(voices[voiceSelect & 0x1F], static_cast<uint8_t>(reg - kReadOffset));
  }
  switch (reg) {
    case kRegActiveVoicesRead: return static_cast<uint16_t>((0xC0 | (activeVoices - 1)) << 8);
    case kRegIrqSourceRead: return kNoVoiceIrq << 8;
    // DMA, timer and sampling control: nothing is ever pending.
    case kRegDmaControl:
    case kRegTimerControl:
    case kRegSamplingControl: return 0;
    // Choice: the address and reset registers read back as written; other numbers read 0.
    case kRegDramLow: return dramLow;
    case kRegDramHigh: return static_cast<uint16_t>(dramHigh << 8);
    case kRegReset: return static_cast<uint16_t>(reset << 8);
    default: return 0;
  }
}

void Gf1Card::Chip::WriteRegister(uint8_t reg, uint16_t value, uint16_t mask) {
  if (reg <= kLastVoiceRegister) {
    if (inReset()) return;
    WriteVoice(selected(), reg, value, mask);
    staleVoices |= 1u << (voiceSelect & 0x1F);
    return;
  }
  auto merge8 = [&](uint8_t old) {
    return static_cast<uint8_t>((((old << 8) & ~mask) | (value & mask)) >> 8);
  };
  switch (reg) {
    case kRegActiveVoices: {
      const unsigned n = (merge8(static_cast<uint8_t>(activeVoices - 1)) & 0x1F) + 1u;
      activeVoices = std::clamp(n, kMinActiveVoices, kMaxActiveVoices);
      staleVoices = ~0u;  // another set of voices is summed
      break;
    }
    case kRegDmaControl: dmaControl = merge8(dmaControl); break;
    case kRegTimerControl: timerControl = merge8(timerControl); break;
    case kRegSamplingControl: samplingControl = merge8(samplingControl); break;
    case kRegDramLow:
    case kRegDramHigh: WriteDramAddress(reg == kRegDramHigh, value, mask); break;
    case kRegReset: reset = merge8(reset); break;  // entering or leaving reset keeps the voices
    default: break;
  }
}

void Gf1Card::Chip::StoreByte(uint32_t address, int8_t value) {
  memory[address] = value;
  if (address == 0) memory[kGf1MemoryBytes] = value;  // the copy above the last byte
  staleVoices = ~0u;                                  // a still voice may sound this byte
}

Gf1Card::Gf1Card(uint16_t basePort, VectorLevel versions)
    : basePort_(basePort), chip_(std::make_unique<Chip>(versions)) {}
Gf1Card::~Gf1Card() {
  if (FrameClock* clock = chip_->clock.load()) clock->Forget(this);
}

void Gf1Card::AttachClock(FrameClock* clock) {
  chip_->clock.store(clock, std::memory_order_release);
}

void Gf1Card::SetOneThread(bool on) {
  chip_->lock.SetUsed(!on);
}

void Gf1Card::MapOn(MappedBus& bus) {
  bus.Map(basePort_, static_cast<uint16_t>(basePort_ + kWindowSize - 1), *this);
  bus.Map(static_cast<uint16_t>(basePort_ + 0x100),
          static_cast<uint16_t>(basePort_ + 0x100 + kWindowSize - 1), *this);
}

uint8_t Gf1Card::in8(uint16_t port) {
  Chip& c = *chip_;
  switch (static_cast<uint16_t>(port - basePort_)) {
    case kMixControl: return 0xFF;  // the mix latch cannot be read: the bus floats
    case kIrqStatus: return 0x00;   // nothing pending
    case kVoiceSelect: return c.voiceSelect;
    case kRegisterSelect: return c.registerSelect;
    case kDataLow: return static_cast<uint8_t>(c.ReadData());
    case kDataHigh: return static_cast<uint8_t>(c.ReadData() >> 8);
    case kDram: {
      std::lock_guard guard(c.lock);
      if (c.inReset()) return 0;
      return static_cast<uint8_t>(c.memory[c.DramAddress()]);
    }
    default: return 0xFF;
  }
}

void Gf1Card::out8(uint16_t port, uint8_t value) {
  Chip& c = *chip_;
  // Tested in the order of how often they come (an upload's register select, data and memory
  // writes first): conditional branches that follow the program's pattern, no jump table. The
  // latches are set right here; whatever takes the lock is a call of its own, so this path needs
  // no stack frame.
  const auto offset = static_cast<uint16_t>(port - basePort_);
  if (offset == kRegisterSelect) {
    c.registerSelect = value;
  } else if (offset == kDataHigh) {
    c.WriteData(static_cast<uint16_t>(value << 8), 0xFF00);
  } else if (offset == kDram) {
    c.StoreDram(value);
  } else if (offset == kVoiceSelect) {
    c.voiceSelect = value;
  } else if (offset == kDataLow) {
    c.WriteData(value, 0x00FF);
  } else if (offset == kMixControl) {
    c.SetMixControl(value);
  }
}

void Gf1Card::Chip::StoreDram(uint8_t value) {
  // The address does not advance.
  CatchUp();
  std::lock_guard guard(lock);
  if (!inReset()) StoreByte(DramAddress(), static_cast<int8_t>(value));
}

void Gf1Card::WriteRun(const PortWriteRun& run) {
  using Source = PortWriteRun::Source;
  auto port = [this](uint16_t offset) { return static_cast<uint16_t>(basePort_ + offset); };
  // Per byte: the low address word, the high address byte, the byte.
  const PortWriteRun::Step upload[] = {
      {port(kRegisterSelect), 8, Source::kFixed, kRegDramLow},
      {port(kDataLow), 16, Source::kCounterLow, 0},
      {port(kRegisterSelect), 8, Source::kFixed, kRegDramHigh},
      {port(kDataHigh), 8, Source::kCounterHigh, 0},
      {port(kDram), 8, Source::kData, 0},
  };
  if (run.data.empty() || !std::ranges::equal(run.pattern, upload))
    return PortDevice::WriteRun(run);
  chip_->StoreDramRun(run.counter, run.data);
}

void Gf1Card::Chip::StoreDramRun(uint32_t first, std::span<const uint8_t> bytes) {
  // One catch-up serves every store of the run: the machine's time stands still while the
  // foreground makes port accesses, so no frame falls due between two of them.
  CatchUp();
  {
    std::lock_guard guard(lock);
    if (!inReset()) {
      // Byte u goes to (first + u) & kCardAddressMask, as the address registers give it: the
      // high byte's top four bits are not wired.
      uint32_t address = first & kCardAddressMask;
      for (size_t done = 0; done < bytes.size();) {
        const size_t piece = std::min<size_t>(bytes.size() - done, kGf1MemoryBytes - address);
        std::memcpy(memory.data() + address, bytes.data() + done, piece);
        done += piece;
        address = 0;
      }
      memory[kGf1MemoryBytes] = memory[0];  // the copy above the last byte
      staleVoices = ~0u;
    }
  }
  const uint32_t last = first + static_cast<uint32_t>(bytes.size() - 1);
  registerSelect = kRegDramHigh;
  dramLow = static_cast<uint16_t>(last & 0xFFFF);
  dramHigh = static_cast<uint8_t>((last >> 16) & 0xFF);
}

void Gf1Card::Chip::SetMixControl(uint8_t value) {
  CatchUp();
  std::lock_guard guard(lock);
  mixControl = value;
}

// Only the registers that sound depends on, or that the voices change, are reached under the lock
// and after the frames due have been rendered; the card-memory address and the other latches take
// neither, which is most of what a sample upload writes.
bool Gf1Card::Chip::ReachesSound(uint8_t reg) {
  return reg <= kLastVoiceRegister || IsVoiceRead(reg) || reg == kRegActiveVoices ||
         reg == kRegActiveVoicesRead || reg == kRegReset;
}

uint16_t Gf1Card::Chip::ReadData() {
  const uint8_t reg = registerSelect;
  if (!ReachesSound(reg)) return ReadRegister(reg);
  CatchUp();
  std::lock_guard guard(lock);
  return ReadRegister(reg);
}

void Gf1Card::Chip::WriteData(uint16_t value, uint16_t mask) {
  const uint8_t reg = registerSelect;
  if (reg == kRegDramLow || reg == kRegDramHigh) {  // the upload's own registers, first
    WriteDramAddress(reg == kRegDramHigh, value, mask);
    return;
  }
  if (!ReachesSound(reg)) return WriteRegister(reg, value, mask);
  WriteSoundRegister(reg, value, mask);
}

void Gf1Card::Chip::WriteSoundRegister(uint8_t reg, uint16_t value, uint16_t mask) {
  CatchUp();
  std::lock_guard guard(lock);
  WriteRegister(reg, value, mask);
}

// The data port takes a 16-bit access as one; elsewhere it splits into two byte accesses.
uint16_t Gf1Card::in16(uint16_t port) {
  if (static_cast<uint16_t>(port - basePort_) != kDataLow) return PortDevice::in16(port);
  return chip_->ReadData();
}

void Gf1Card::out16(uint16_t port, uint16_t value) {
  if (static_cast<uint16_t>(port - basePort_) != kDataLow) return PortDevice::out16(port, value);
  chip_->WriteData(value, 0xFFFF);
}

unsigned Gf1Card::FrameDivisor() const {
  return chip_->activeVoices;
}

void Gf1Card::Render(int16_t* stereo, size_t frames) {
  std::lock_guard guard(chip_->lock);
  chip_->Render(stereo, frames);
}

void Gf1Card::SetDcFilter(bool enabled) {
  std::lock_guard guard(chip_->lock);
  chip_->dcEnabled = enabled;
}

void Gf1Card::SetMutedVoices(uint32_t voices) {
  chip_->CatchUp();
  std::lock_guard guard(chip_->lock);
  if (chip_->mutedVoices == voices) return;
  chip_->mutedVoices = voices;
  chip_->staleVoices = ~0u;  // the still voices' sums are made again
}

uint32_t Gf1Card::MutedVoices() const {
  std::lock_guard guard(chip_->lock);
  return chip_->mutedVoices;
}

uint16_t Gf1Card::VoiceRegister(unsigned voice, uint8_t reg) const {
  std::lock_guard guard(chip_->lock);
  return chip_->VoiceView(chip_->voices[voice & 0x1F], reg);
}

uint8_t Gf1Card::MemoryByte(uint32_t address) const {
  std::lock_guard guard(chip_->lock);
  return static_cast<uint8_t>(chip_->memory[address & kCardAddressMask]);
}

uint8_t Gf1Card::ResetRegister() const {
  std::lock_guard guard(chip_->lock);
  return chip_->reset;
}

uint8_t Gf1Card::MixControl() const {
  std::lock_guard guard(chip_->lock);
  return chip_->mixControl;
}

uint64_t Gf1Card::FramesRendered() const {
  std::lock_guard guard(chip_->lock);
  return chip_->frames;
}

}  // namespace trombulato
