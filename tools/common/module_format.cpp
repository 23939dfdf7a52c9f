#include "tools/common/module_format.h"

#include <cstring>
#include <string_view>

#include "loader/module_layout.h"
#include "tools/common/mod_variant.h"
#include "tools/common/module_info.h"

namespace trombulato::tools {
namespace {

bool At(std::span<const uint8_t> bytes, size_t offset, std::string_view text) {
  return bytes.size() >= offset + text.size() &&
         std::memcmp(bytes.data() + offset, text.data(), text.size()) == 0;
}

// Signatures at the start of the file (or at a fixed place) that no module of the player's
// layouts has there by chance.
struct Signature {
  size_t offset;
  std::string_view text;
  const char* name;
};
constexpr Signature kOtherFormats[] = {
    {0, "Extended Module: ", "an XM module"},
    {44, "SCRM", "an S3M module"},
    {0, "IMPM", "an IT module"},
    {0, "MTM", "an MTM module"},
    {20, "!Scream!", "an STM module"},
    {20, "BMOD2STM", "an STM module"},
    {20, "WUZAMOD!", "an STM module"},
    {0, "MMD0", "a MED module"},
    {0, "MMD1", "an OctaMED module"},
    {0, "MMD2", "an OctaMED module"},
    {0, "MMD3", "an OctaMED module"},
    {0, "MED\x04", "a MED module"},
    {0, "OKTASONG", "an Oktalyzer module"},
    {0, "MAS_UTrack_V00", "an ULT module"},
    {0, "FAR\xFE", "a FAR module"},
    {0, "DBM0", "a DigiBooster Pro module"},
    {0, "PSM\xFE", "a PSM module"},
    {0, "RIFF", "a RIFF file (WAV or similar), not a module"},
    {0, "fLaC", "a FLAC file, not a module"},
    {0, "OggS", "an Ogg file, not a module"},
};

// The 31-sample signatures of other trackers at 1080: more channels, or another dialect.
std::string OtherModSignature(std::span<const uint8_t> bytes) {
  if (bytes.size() < size_t{kSignatureOffset} + kSignatureBytes) return "";
  const uint8_t* at = bytes.data() + kSignatureOffset;
  if (FindSignature(otherTrackerSignatures, at) == nullptr) return "";
  return "a MOD module with the signature \"" +
         std::string(reinterpret_cast<const char*>(at), kSignatureBytes) + "\"";
}

// Composer 669's two-byte mark is weak: it counts only with a header that fits the format
// (at most 64 samples and 128 patterns).
bool Looks669(std::span<const uint8_t> bytes) {
  if (!At(bytes, 0, "if") && !At(bytes, 0, "JN")) return false;
  return bytes.size() > 111 && bytes[110] <= 64 && bytes[111] <= 128;
}

bool Printable(const std::string& text) {
  for (char c : text) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F) return false;
  }
  return true;
}

// The first reason the bytes are no 15-sample module, or "" when the header is plausible. A
// name's bytes after its first zero are not looked at: trackers leave anything there.
std::string FifteenSampleDoubt(std::span<const uint8_t> bytes) {
  ModuleSummary m;
  if (!ReadModuleSummary(bytes, &m)) {
    return "the file is shorter than a module's header of 600 bytes";
  }
  if (m.songLength < 1 || m.songLength > 128) {
    return "its song length is " + std::to_string(m.songLength) + ", not 1 to 128";
  }
  for (int i = 0; i < 128; ++i) {
    if (m.orders[i] >= 128) {
      return "order position " + std::to_string(i) + " names pattern " +
             std::to_string(m.orders[i]) + ", not one below 128";
    }
  }
  if (!Printable(m.title)) return "its title holds control characters";
  for (const SampleSummary& s : m.samples) {
    const std::string sample = "sample " + std::to_string(s.number);
    if (s.volume > 64) {
      return sample + " has the volume " + std::to_string(s.volume) + ", not 0 to 64";
    }
    if (!Printable(s.name)) return sample + "'s name holds control characters";
  }
  const size_t withPatterns = m.headerBytes() + m.patternBytes();
  if (withPatterns > bytes.size()) {
    return "its " + std::to_string(m.patterns) + " patterns need " + std::to_string(withPatterns) +
           " bytes, the file has " + std::to_string(bytes.size());
  }
  // Real files often lose a little of their last sample; the loader reads it as silence. A
  // declared size far past the end is no module's.
  constexpr size_t kShortfall = 65536;
  if (m.sampleBytes() > bytes.size() - withPatterns + kShortfall) {
    return "its samples need " + std::to_string(m.sampleBytes()) +
           " bytes after the patterns, "
           "the file has " +
           std::to_string(bytes.size() - withPatterns);
  }
  return "";
}

}  // namespace

ModuleRecognition RecogniseModule(std::span<const uint8_t> bytes) {
  if (PlayerSignatureChannels(bytes) != 0) return {};
  if (const std::optional<ModVariant> v = FindModVariant(bytes)) {
    const std::string refusal = VariantRefusal(*v);
    if (!refusal.empty()) return {ModuleVerdict::kTooManyChannels, refusal};
    return {ModuleVerdict::kVariant, v->signature};
  }
  for (const Signature& s : kOtherFormats) {
    if (At(bytes, s.offset, s.text)) return {ModuleVerdict::kOtherFormat, s.name};
  }
  if (std::string mod = OtherModSignature(bytes); !mod.empty()) {
    return {ModuleVerdict::kOtherFormat, mod};
  }
  std::string doubt = FifteenSampleDoubt(bytes);
  if (doubt.empty()) return {};
  if (Looks669(bytes)) return {ModuleVerdict::kOtherFormat, "a 669 module"};
  return {ModuleVerdict::kImplausible, std::move(doubt)};
}

std::string RefusalText(const ModuleRecognition& r) {
  if (r.verdict == ModuleVerdict::kTooManyChannels) return r.what;
  if (r.verdict == ModuleVerdict::kOtherFormat) {
    return r.what +
           "; trombulato plays MOD files (M.K., M!K!, FLT4, FLT8, 6CHN, 8CHN, OCTA, 1CHN to "
           "8CHN, CD81, OKTA, TDZ1 to TDZ3 and the 15-sample layout)";
  }
  return "does not look like a module (" + r.what + "); --force loads it anyway";
}

}  // namespace trombulato::tools
