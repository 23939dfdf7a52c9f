// Any byte string as the module file: loaded through the control interface from memory and played
// on the software card, with the engine's rules checked after every timer interrupt. A broken
// rule, a leak or a timer left hooked aborts the run. Built twice: PLAY_DEPTH is kWholeRun (three
// seconds with the card's mixing) or kFirstRows (the first 64 song ticks, unmixed, many times
// faster, for runs of hundreds of millions of inputs).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/play_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace trombulato::checks;
  std::vector<uint8_t> file(data, data + size);
  if (!Takes(PLAY_DEPTH, file)) return -1;  // not run, and not kept in the corpus
  const PlayOutcome out = PlayModuleBytes(std::move(file), PLAY_DEPTH);
  if (!out.fault.empty()) {
    std::fprintf(stderr, "module of %zu bytes (load result %u): %s\n", size,
                 unsigned{out.loadError}, out.fault.c_str());
    std::abort();
  }
  return 0;
}
