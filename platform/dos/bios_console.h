#pragma once
// The console on the PC's text screen, through the video BIOS: characters by its teletype
// service, so the output is not DOS's standard output and is not redirected with it; the screen
// cleared by scrolling the whole page; the wait on the BIOS's timer tick count.

#include "platform/console.h"

namespace trombulato {

class BiosConsole : public Console {
 public:
  int WriteLine(std::string_view cp437) override;
  int WriteLineEnd() override;
  void ClearScreen() override;
  void Wait(uint32_t milliseconds) override;
};

}  // namespace trombulato
