#include "player/ultrasnd.h"

namespace trombulato {
namespace {

// The PC's own ports that the system programs: the interrupt controller and the interval timer.
constexpr uint16_t kSystemPorts[][2] = {{0x20, 0x21}, {0x40, 0x43}};
constexpr uint16_t kCardWindows[] = {0x000, 0x100};  // base + 0x000..0x00F and + 0x100..0x10F
constexpr uint16_t kWindowSize = 0x10;

// A card whose port windows lie on the timer or the interrupt controller would have the card's
// register writes reprogram them (a stray second character such as 0x14 gives port 0x040), and
// the timer would be left running at a wrong rate: such a port is no card port.
bool OnSystemPorts(uint16_t base) {
  for (uint16_t window : kCardWindows) {
    const uint32_t first = uint16_t(base + window);
    const uint32_t last = first + kWindowSize - 1;
    for (const auto& range : kSystemPorts) {
      if (first <= range[1] && range[0] <= last) return true;
    }
  }
  return false;
}

}  // namespace

bool PortFromUltrasnd(std::string_view value, uint16_t* port) {
  if (value.size() > kEnvValueLimit) value = value.substr(0, kEnvValueLimit);
  if (value.size() < 4 || value[3] != ',') return false;
  const uint16_t c = static_cast<uint8_t>(value[1]);
  const uint16_t named = static_cast<uint16_t>(0x200 + 16 * (c - 48));
  if (OnSystemPorts(named)) return false;
  *port = named;
  return true;
}

}  // namespace trombulato
