#include "player/ultrasnd.h"

namespace trombulato {

bool PortFromUltrasnd(std::string_view value, uint16_t* port) {
  if (value.size() > kEnvValueLimit) value = value.substr(0, kEnvValueLimit);
  if (value.size() < 4 || value[3] != ',') return false;
  const uint16_t c = static_cast<uint8_t>(value[1]);
  *port = static_cast<uint16_t>(0x200 + 16 * (c - 48));
  return true;
}

}  // namespace trombulato
