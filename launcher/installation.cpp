/*
 * Settles the card's port before construction, then joins card and machine.
 */
#include "launcher/installation.h"

#include "player/ultrasnd.h"

namespace trombulato {

uint16_t InstalledCardPort(std::string_view ultrasnd) {
  uint16_t port = 0;
  if (!PortFromUltrasnd(ultrasnd, &port)) return kDefaultBasePort;
  // 0x240 passes; 0x245 fails the last test and 0x270 the range, giving the default.
  if (port < 0x210 || port > 0x260 || (port & 0x0F) != 0) return kDefaultBasePort;
  return port;
}

InstalledPc::InstalledPc(Dos& dos) : card(InstalledCardPort(dos.GetEnv("ULTRASND"))) {
  card.MapOn(pc.bus());
  pc.AttachAudio(&card);
}

}  // namespace trombulato
