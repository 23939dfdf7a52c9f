// Any byte string as a file a tool is given: its format recognised and its module information
// read, as the tools do before anything is loaded. Nothing may be read past the bytes (the
// sanitizers watch), and what the tools read must agree with what the player's loader would take
// from the same bytes (the checks work it out on their own): the layout, the channels, the pattern
// block and the declared samples. A disagreement aborts the run.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "fuzz/play_check.h"
#include "tools/common/module_format.h"
#include "tools/common/module_info.h"

namespace {

[[noreturn]] void Disagree(size_t size, const std::string& what) {
  std::fprintf(stderr, "file of %zu bytes: %s\n", size, what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace trombulato;
  const std::span<const uint8_t> bytes(data, size);
  const std::vector<uint8_t> file(data, data + size);

  const tools::ModuleRecognition recognition = tools::RecogniseModule(bytes);
  if (recognition.verdict != tools::ModuleVerdict::kPlayable &&
      tools::RefusalText(recognition).empty()) {
    Disagree(size, "a file that is not taken has no reason given");
  }

  const int channels = checks::SignatureChannels(file);
  if (tools::PlayerSignatureChannels(bytes) != channels) {
    Disagree(size, "the tools read the signature as " +
                       std::to_string(tools::PlayerSignatureChannels(bytes)) + " channels");
  }
  tools::ModuleSummary summary;
  const bool read = tools::ReadModuleSummary(bytes, &summary);
  // The 15-sample header is the shortest; a signature needs the longer one, which it lies in.
  if (read != (size >= kHeaderBytes15)) Disagree(size, "summary read or refused wrongly");
  if (!read) return 0;
  if (summary.thirtyOneSamples != (channels != 0)) Disagree(size, "the layout differs");
  if (summary.channels != (channels != 0 ? channels : 4)) Disagree(size, "the channels differ");
  if (summary.samples.size() != (channels != 0 ? 31u : 15u)) {
    Disagree(size, std::to_string(summary.samples.size()) + " sample records");
  }
  if (summary.patternBytes() != checks::PatternBlockBytes(file)) {
    Disagree(size, "pattern block of " + std::to_string(summary.patternBytes()) + " bytes, not " +
                       std::to_string(checks::PatternBlockBytes(file)));
  }
  // The loader reads a sample of three words or more, and keeps at most 65,534 bytes of it.
  uint32_t declared = 0;
  for (const tools::SampleSummary& s : summary.samples) {
    if (s.length >= 6) declared += std::min<uint32_t>(s.length, 65534);
  }
  if (declared != checks::DeclaredSampleBytes(file)) {
    Disagree(size, "declared samples of " + std::to_string(declared) + " bytes, not " +
                       std::to_string(checks::DeclaredSampleBytes(file)));
  }
  if (summary.FormatName().empty()) Disagree(size, "a module's format has no name");
  return 0;
}
