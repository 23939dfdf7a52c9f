#include "tools/common/load_from_memory.h"

#include <vector>

#include "player/short_string.h"
#include "tools/common/load_error_text.h"

namespace trombulato::tools {

bool LoadFromMemory(PlayerControl& control, HostDos& dos, const std::string& name,
                    std::span<const uint8_t> bytes, std::string* why) {
  dos.AddMemoryFile(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  LoadModule(control, ShortString::From(name));
  dos.RemoveMemoryFile(name);
  if (control.moduleLoaded) return true;
  // A refused name leaves loadError as it was (0 here: nothing was loaded before).
  *why = name.size() > kLongestModuleName ? "the name is longer than 254 characters"
                                          : LoadErrorText(*control.sharedPointers.loadError);
  return false;
}

}  // namespace trombulato::tools
