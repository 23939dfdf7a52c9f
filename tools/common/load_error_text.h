#pragma once
// What a host program tells its user when a module did not load, by loadError.

#include <cstdint>
#include <string>

namespace trombulato {

std::string LoadErrorText(uint16_t loadError);

}  // namespace trombulato
