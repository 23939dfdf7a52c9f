#pragma once
// The emulated PC as the player's machine, with a look at every call before the PC takes it: the
// base of the test machines that note when the interrupt flag or a vector changes.

#include <cstdint>

#include "platform/machine.h"
#include "platform/pc.h"

namespace trombulato::fakes {

class PcMachine : public Machine {
 public:
  enum class Call { kCli, kSti, kGetVector, kSetVector };

  explicit PcMachine(EmulatedPc& pc) : pc_(pc) {}

  void DisableInterrupts() override {
    Observe(Call::kCli, 0, {});
    pc_.DisableInterrupts();
  }
  void EnableInterrupts() override {
    Observe(Call::kSti, 0, {});
    pc_.EnableInterrupts();
  }
  InterruptVector GetVector(uint8_t number) override {
    Observe(Call::kGetVector, number, {});
    return pc_.GetVector(number);
  }
  void SetVector(uint8_t number, InterruptVector vector) override {
    Observe(Call::kSetVector, number, vector);
    pc_.SetVector(number, vector);
  }

 protected:
  // number and vector: those of a vector call (the new vector for SetVector), else 0 and empty.
  virtual void Observe(Call call, uint8_t number, InterruptVector vector) = 0;

 private:
  EmulatedPc& pc_;
};

}  // namespace trombulato::fakes
