#pragma once
// Tells the module layouts the player takes from the other tracker formats before anything is
// loaded. The player reads any file without one of its five signatures as the 15-sample layout;
// the tools take such a file only when its header is plausible for that layout, and refuse the
// files of other trackers by name. Works on any bytes, reading nothing past their end.

#include <cstdint>
#include <span>
#include <string>

namespace trombulato::tools {

enum class ModuleVerdict {
  kPlayable,  // one of the player's signatures, or a plausible 15-sample header
  kVariant,   // the player's cells under another tracker's signature (tools/common/mod_variant.h)
  kOtherFormat,      // another tracker's file: `what` names it ("an XM module")
  kTooManyChannels,  // a variant of more than 8 channels: `what` says so
  kImplausible,  // no signature and no plausible 15-sample header: `what` gives the first reason
};

struct ModuleRecognition {
  ModuleVerdict verdict = ModuleVerdict::kPlayable;
  std::string what;
};

ModuleRecognition RecogniseModule(std::span<const uint8_t> bytes);

// The message after "cannot load NAME: " for a file that is not taken.
std::string RefusalText(const ModuleRecognition& recognition);

}  // namespace trombulato::tools
