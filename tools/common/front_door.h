#pragma once
// The way into every tool for a module file, said the same everywhere: the file read (a regular
// file only, no more of it than a load uses), then told apart from other trackers' files unless
// the user forces it. The load itself and the start position follow in the song session.

#include <optional>
#include <string>

#include "tools/common/mod_variant.h"
#include "tools/common/module_file.h"

namespace trombulato::tools {

struct ModuleInput {
  std::string path;                   // as given: the name the player loads it under
  std::string shown;                  // as it may be printed
  ModuleFile file;                    // a variant's bytes in the player's layout once accepted
  std::optional<ModVariant> variant;  // the variant the file was, once accepted
};

// False with "cannot open SHOWN: why".
bool ReadModuleInput(const std::string& path, const std::string& shown, ModuleInput* input,
                     std::string* message);
// False with "cannot load SHOWN: what it is" for another tracker's file or an implausible one
// (`force` takes an implausible one: a file without a signature, as the 15-sample layout; never
// another tracker's). A variant of the player's layout is taken in that layout.
bool AcceptModuleInput(ModuleInput* input, bool force, std::string* message);
// Both.
bool OpenModuleInput(const std::string& path, const std::string& shown, bool force,
                     ModuleInput* input, std::string* message);

}  // namespace trombulato::tools
