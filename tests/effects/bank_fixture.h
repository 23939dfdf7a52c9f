#pragma once
// Fixtures for the effect bank's tests: a machine that only keeps the interrupt flag, and a decoder
// that turns recorded port accesses into the register and card-memory writes the card receives
// through its select latches.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/recording_bus.h"
#include "tests/support/card_ports.h"
#include "tests/support/null_dos.h"

namespace trombulato::bank_test {

using namespace card_ports;

// The bank needs no DOS services.
using fakes::NullDos;

// Keeps the interrupt flag and counts the accesses made inside each disabled stretch. With a
// stage bus set, it behaves as if the timer's output stages ran at every instant interrupts are
// enabled: at each such access, and just before each cli, the select latches are moved to another
// voice and register, as a stage leaves them.
class FlagMachine : public Machine {
 public:
  void DisableInterrupts() override {
    if (enabled) {
      StageRuns();
      accessesInGuard = 0;
    }
    enabled = false;
  }
  void EnableInterrupts() override {
    if (!enabled) ++guards;
    enabled = true;
  }
  InterruptVector GetVector(uint8_t) override { return {}; }
  void SetVector(uint8_t, InterruptVector) override {}

  void BeforeAccess() {
    if (enabled) {
      StageRuns();
      return;
    }
    ++accessesInGuard;
    if (accessesInGuard > longestGuard) longestGuard = accessesInGuard;
  }

  PortBus* stageBus = nullptr;
  bool enabled = true;
  int guards = 0;
  int accessesInGuard = 0;
  int longestGuard = 0;

 private:
  void StageRuns() {
    if (!stageBus) return;
    stageBus->out8(kVoiceSel, 3);
    stageBus->out8(kRegSel, 0x0D);
  }
};

// The bus the bank sees: every access first gives the machine its chance.
class WatchedBus : public PortBus {
 public:
  WatchedBus(PortBus& inner, FlagMachine& machine) : inner_(inner), machine_(machine) {}

  uint8_t in8(uint16_t port) override {
    machine_.BeforeAccess();
    return inner_.in8(port);
  }
  uint16_t in16(uint16_t port) override {
    machine_.BeforeAccess();
    return inner_.in16(port);
  }
  void out8(uint16_t port, uint8_t value) override {
    machine_.BeforeAccess();
    inner_.out8(port, value);
  }
  void out16(uint16_t port, uint16_t value) override {
    machine_.BeforeAccess();
    inner_.out16(port, value);
  }

 private:
  PortBus& inner_;
  FlagMachine& machine_;
};

struct RegWrite {
  uint8_t voice;
  uint8_t reg;
  uint16_t value;
  bool operator==(const RegWrite&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const RegWrite& w) {
  return out << "voice " << int{w.voice} << " reg " << int{w.reg} << " = " << w.value;
}

struct CardTraffic {
  std::vector<RegWrite> registers;  // in order
  std::map<uint32_t, uint8_t> memory;
};

// Follows the select latches and the card-memory address registers through a recorded log.
inline CardTraffic Decode(const std::vector<PortAccess>& log) {
  CardTraffic out;
  uint8_t voice = 0, reg = 0;
  uint32_t dramLow = 0, dramHigh = 0;
  for (const PortAccess& a : log) {
    if (a.direction != PortAccess::kWrite) continue;
    if (a.port == kVoiceSel) {
      voice = static_cast<uint8_t>(a.value);
    } else if (a.port == kRegSel) {
      reg = static_cast<uint8_t>(a.value);
    } else if (a.port == kData || a.port == kDataHigh) {
      // Global registers belong to no voice; the voice latch does not matter for them.
      const bool global = reg == 0x0E || reg >= 0x40;
      out.registers.push_back({global ? uint8_t{0xFF} : voice, reg, a.value});
      if (reg == 0x43) dramLow = a.value;
      if (reg == 0x44) dramHigh = a.value & 0xFF;
    } else if (a.port == kDram) {
      out.memory[(dramHigh << 16) | dramLow] = static_cast<uint8_t>(a.value);
    }
  }
  return out;
}

// Sits in front of the card and follows its select latches as the card sees them: each access is
// decoded and passed on under one lock, so the log's order is the order in which the card received
// the writes, whichever thread made them.
class LatchWatchBus : public PortBus {
 public:
  explicit LatchWatchBus(PortBus& inner) : inner_(inner) {}

  uint8_t in8(uint16_t port) override {
    std::lock_guard lock(mutex_);
    return inner_.in8(port);
  }
  uint16_t in16(uint16_t port) override {
    std::lock_guard lock(mutex_);
    return inner_.in16(port);
  }
  void out8(uint16_t port, uint8_t value) override {
    std::lock_guard lock(mutex_);
    log_.push_back(W8(port, value));
    inner_.out8(port, value);
  }
  void out16(uint16_t port, uint16_t value) override {
    std::lock_guard lock(mutex_);
    log_.push_back(W16(port, value));
    inner_.out16(port, value);
  }

  CardTraffic Traffic() {
    std::lock_guard lock(mutex_);
    return Decode(log_);
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    log_.clear();
  }

 private:
  PortBus& inner_;
  std::mutex mutex_;
  std::vector<PortAccess> log_;
};

}  // namespace trombulato::bank_test
