// Any byte string as the module file: loaded through the control interface from memory and played
// for a few seconds of virtual time on the software card, with the engine's rules checked after
// every timer interrupt. A broken rule, a leak or a timer left hooked aborts the run.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/play_check.h"

namespace {

// Three seconds: about 150 song ticks at the start tempo, and several patterns' worth of rows
// for a module that speeds itself up.
constexpr uint64_t kInterrupts = 3 * trombulato::checks::kInterruptsPerSecond;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const trombulato::checks::PlayOutcome out =
      trombulato::checks::PlayModuleBytes(std::vector<uint8_t>(data, data + size), kInterrupts);
  if (!out.fault.empty()) {
    std::fprintf(stderr, "module of %zu bytes (load result %u): %s\n", size,
                 unsigned{out.loadError}, out.fault.c_str());
    std::abort();
  }
  return 0;
}
