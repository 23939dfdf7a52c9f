#include "platform/installed_pc.h"

namespace trombulato {

uint16_t InstalledCardPort(std::string_view ultrasnd) {
  // The card's jumpers offer 0x210 to 0x260; the variable's second character is its middle digit.
  if (ultrasnd.size() < 4 || ultrasnd[3] != ',') return kDefaultCardBasePort;
  const char digit = ultrasnd[1];
  if (digit < '1' || digit > '6') return kDefaultCardBasePort;
  return static_cast<uint16_t>(0x200 + 0x10 * (digit - '0'));
}

InstalledPc::InstalledPc(Dos& dos) : card(InstalledCardPort(dos.GetEnv("ULTRASND").view())) {
  card.MapOn(pc.bus());
  pc.AttachAudio(&card);
}

}  // namespace trombulato
