#pragma once
// A machine for tests that run the engine's routines directly, with no interrupts to deliver.

#include <cstdint>

#include "platform/machine.h"

namespace trombulato::fakes {

// Counts cli and sti and keeps no vectors: GetVector gives an empty one, SetVector is dropped.
class QuietMachine : public Machine {
 public:
  void DisableInterrupts() override { ++cli; }
  void EnableInterrupts() override { ++sti; }
  InterruptVector GetVector(uint8_t) override { return {}; }
  void SetVector(uint8_t, InterruptVector) override {}

  int cli = 0;
  int sti = 0;
};

}  // namespace trombulato::fakes
