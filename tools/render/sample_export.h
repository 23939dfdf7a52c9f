#pragma once
// --extract-samples DIR MODULE: each sample of a module as a WAV file of its own, the way the
// player loads it: its bytes as the loader reads them from the file (8-bit signed, widened to
// 16 bits), at the rate the player plays it as C-2 (its finetune taken in), and its loop, where
// the player loops it, in the file's sampler chunk. Named by number and name: "03-snare.wav".

#include <string>
#include <vector>

#include "tools/common/module_info.h"
#include "tools/common/tool_streams.h"

namespace trombulato::render {

// One sample as the player has it.
struct ExportedSample {
  int number = 0;  // 1-based
  std::string name;
  unsigned rate = 0;  // the C-2 rate at its finetune
  std::vector<int8_t> data;
  bool loops = false;
  uint32_t loopStart = 0;  // bytes: the loop's first sample, and one past its last
  uint32_t loopEnd = 0;
};

// The samples with data, in the file's order (the loader's reading: a sample of 3 words or more
// has twice its length in bytes, kept in 16 bits, one after the other after the patterns); what a
// file cut short does not hold is left out of a sample.
std::vector<ExportedSample> SamplesOf(std::span<const uint8_t> bytes,
                                      const tools::ModuleSummary& m);

// The file name for a sample: its number and the letters, digits, dots and dashes of its name.
std::string SampleFileName(const ExportedSample& sample);

// The exit status; a line for each file written.
int ExtractSamples(const std::string& folder, const std::string& module, bool force,
                   const tools::ToolStreams& io);

}  // namespace trombulato::render
