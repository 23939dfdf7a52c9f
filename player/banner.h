#pragma once
// The system's banner: the launcher prints it first, and a host program that stands in for the
// launcher (trombulato-run --banner) prints the same line.

#include "player/short_string.h"

namespace trombulato {

inline constexpr ShortString kBanner = MakeShortString("TRoMBuLaTo By QuiRKo");

}  // namespace trombulato
