#include "tools/render/sample_export.h"

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <system_error>

#include "engine/state/tables.h"
#include "loader/module_layout.h"
#include "tools/common/front_door.h"
#include "tools/common/output_file.h"
#include "tools/common/visible_name.h"

namespace trombulato::render {
namespace {

namespace fs = std::filesystem;
using tools::VisibleName;

// A note's period turns into a rate as the player's frequency table has it: 3,579,364 / period Hz
// (period 428, C-2 at finetune 0, plays at 8,363 Hz).
constexpr double kPeriodClock = 3579364.0;
constexpr int kNoteC2 = 12;         // note index: C-1 is 0
constexpr int kSmplUnityNote = 60;  // C-2 as the sampler chunk's MIDI note

unsigned C2Rate(int finetune) {
  const int row = finetune & 0x0F;  // rows 8..15 are finetunes -8..-1
  const uint16_t period = periodTable[row * kNotesPerRow + kNoteC2];
  return static_cast<unsigned>(std::lround(kPeriodClock / period));
}

}  // namespace

std::vector<ExportedSample> SamplesOf(std::span<const uint8_t> bytes,
                                      const tools::ModuleSummary& m) {
  std::vector<ExportedSample> out;
  size_t at = m.headerBytes() + m.patternBytes();
  for (const tools::SampleSummary& s : m.samples) {
    const uint32_t words = s.length / 2;
    if (words < 3) continue;  // the loader reads nothing for it
    const uint32_t length = s.length & 0xFFFF;
    ExportedSample e;
    e.number = s.number;
    e.name = s.name;
    e.rate = C2Rate(s.finetune);
    const size_t have = at < bytes.size() ? std::min<size_t>(length, bytes.size() - at) : 0;
    e.data.assign(reinterpret_cast<const int8_t*>(bytes.data() + at),
                  reinterpret_cast<const int8_t*>(bytes.data() + at + have));
    at += length;
    // The loader's loop: cut to the sample; the sequencer loops what is longer than 2 bytes, and
    // ends the loop at the sample's end when it would run past it.
    const uint32_t loopStart = s.loopStart & 0xFFFF;
    uint32_t loopLength = s.loopLength & 0xFFFF;
    if (((loopStart + loopLength) & 0xFFFF) > length) loopLength = (length - loopStart) & 0xFFFF;
    if (loopLength > 2 && loopStart < e.data.size()) {
      e.loops = true;
      e.loopStart = loopStart;
      e.loopEnd = std::min<uint32_t>(loopStart + loopLength, uint32_t(e.data.size()));
    }
    if (!e.data.empty()) out.push_back(std::move(e));
  }
  return out;
}

std::string SampleFileName(const ExportedSample& s) {
  char number[8];
  std::snprintf(number, sizeof number, "%02d", s.number);
  std::string name;
  for (const char c : s.name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    const char kept = plain ? c : '_';
    if (kept == '_' && (name.empty() || name.back() == '_')) continue;
    name += kept;
  }
  while (!name.empty() && (name.back() == '_' || name.back() == '.')) name.pop_back();
  return std::string(number) + (name.empty() ? "" : "-" + name) + ".wav";
}

namespace {

// One sample as a 16-bit mono WAV with its loop in the sampler chunk and its name as the title.
bool WriteSample(const fs::path& path, const ExportedSample& s, std::string* why) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(s.rate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) {
    *why = sf_strerror(nullptr);
    return false;
  }
  if (!s.name.empty()) sf_set_string(f, SF_STR_TITLE, tools::Latin1Reading(s.name).c_str());
  sf_set_string(f, SF_STR_SOFTWARE, "trombulato-render");
  SF_INSTRUMENT instrument{};
  instrument.basenote = kSmplUnityNote;
  instrument.velocity_lo = 0;
  instrument.velocity_hi = 127;
  instrument.key_lo = 0;
  instrument.key_hi = 127;
  instrument.gain = 1;
  if (s.loops) {
    instrument.loop_count = 1;
    instrument.loops[0].mode = SF_LOOP_FORWARD;
    instrument.loops[0].start = s.loopStart;
    instrument.loops[0].end = s.loopEnd;  // one past the last: the chunk gets the last
    instrument.loops[0].count = 0;        // for ever
  }
  sf_command(f, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
  std::vector<short> wide(s.data.size());
  // 8 bits to 16: the byte becomes the high byte, as the card's 8-bit samples sound.
  for (size_t i = 0; i < s.data.size(); ++i) wide[i] = static_cast<short>(s.data[i] * 256);
  const bool written =
      sf_write_short(f, wide.data(), sf_count_t(wide.size())) == sf_count_t(wide.size());
  if (!written) *why = sf_strerror(f);
  if (sf_close(f) != 0 && written) {
    *why = "the file could not be completed";
    return false;
  }
  return written;
}

}  // namespace

int ExtractSamples(const std::string& folder, const std::string& module, bool force,
                   const tools::ToolStreams& io) {
  tools::ModuleInput input;
  std::string message;
  if (!tools::OpenModuleInput(module, VisibleName(module), force, &input, &message)) {
    io.Complain(message);
    return tools::kExitFailed;
  }
  tools::ModuleSummary summary;
  if (!tools::ReadModuleSummary(input.file.bytes, &summary)) {
    io.Complain("cannot load " + input.shown + ": not a complete module");
    return tools::kExitFailed;
  }
  std::error_code error;
  if (!fs::is_directory(folder, error) && !fs::create_directories(folder, error)) {
    io.Complain("cannot make the folder " + VisibleName(folder) + ": " + error.message());
    return tools::kExitFailed;
  }
  const std::vector<ExportedSample> samples = SamplesOf(input.file.bytes, summary);
  if (samples.empty()) {
    io.Complain(input.shown + ": no sample holds any data");
    return tools::kExitFailed;
  }
  bool failed = false;
  for (const ExportedSample& s : samples) {
    const fs::path path = fs::path(folder) / SampleFileName(s);
    const std::string shown = VisibleName(path.string());
    if (tools::IsTheInput(path.string(), input.file.identity)) {
      io.Complain("will not write " + shown + ": it is the module " + input.shown);
      failed = true;
      continue;
    }
    std::string why;
    if (!WriteSample(path, s, &why)) {
      io.Complain("cannot write " + shown + ": " + why);
      std::filesystem::remove(path, error);
      failed = true;
      continue;
    }
    std::fprintf(
        io.out, "%s  %u bytes at %u Hz%s\n", shown.c_str(), unsigned(s.data.size()), s.rate,
        s.loops ? (", loop " + std::to_string(s.loopStart) + ".." + std::to_string(s.loopEnd - 1))
                      .c_str()
                : "");
  }
  return failed ? tools::kExitFailed : tools::kExitOk;
}

}  // namespace trombulato::render
