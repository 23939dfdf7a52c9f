#pragma once
// LoadModule on bytes read before: the host's DOS finds them under the module's name, so the
// player reads exactly what the tools looked at, and the file is not opened a second time.

#include <cstdint>
#include <span>
#include <string>

#include "platform/host_dos.h"
#include "player/control.h"

namespace trombulato::tools {

// False with the reason for people ("not a complete module ...").
bool LoadFromMemory(PlayerControl& control, HostDos& dos, const std::string& name,
                    std::span<const uint8_t> bytes, std::string* why);

}  // namespace trombulato::tools
