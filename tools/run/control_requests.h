#pragma once
// The requests of the control channel, one a line:
//   status                   the song's state as a tick line
//   effect N [VOLUME [PAN]]  fire sound effect N (1 is the first) at VOLUME 0..63 and PAN 0..15
//   pause, resume            the machine's clock stands still, or runs on
//   stop                     the music stops; the command goes on
//   gain DB                  the output gain after the card, -60 to 40 dB
// Words are separated by spaces or tabs.

#include <optional>
#include <string>
#include <string_view>

#include "tools/common/effect_bank_use.h"

namespace trombulato::run {

struct Request {
  enum Kind { kStatus, kEffect, kPause, kResume, kStop, kGain };
  Kind kind = kStatus;
  int effect = 0;             // 1-based
  std::optional<int> volume;  // the effect's own volume when not given
  std::optional<int> pan;     // the middle when not given
  double gainDb = 0;
};

constexpr int kRightmostPan = 15;

// False with the reason for the error reply.
bool ParseRequest(std::string_view line, Request* request, std::string* why);

}  // namespace trombulato::run
