/*
 * Works out the player's port and the card's port from one ULTRASND value and words a warning when
 * they differ.
 */
#include "tools/common/card_port_notice.h"

#include <cstdio>

#include "platform/installed_pc.h"
#include "player/ultrasnd.h"

namespace trombulato::tools {

std::string CardPortNotice(std::string_view ultrasnd) {
  // The default stands unless PortFromUltrasnd writes another port here.
  uint16_t playerPort = kDefaultBasePort;
  PortFromUltrasnd(ultrasnd, &playerPort);
  const uint16_t cardPort = InstalledCardPort(ultrasnd);
  if (playerPort == cardPort) return "";
  char text[200];
  std::snprintf(text, sizeof text,
                "the player looks for the card at 0x%03x, where none can be jumpered (the card "
                "sits at 0x%03x): the sound will be silent",
                unsigned{playerPort}, unsigned{cardPort});
  return text;
}

}  // namespace trombulato::tools
