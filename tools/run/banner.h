#pragma once
// The launcher's banner, which --banner prints as trombulato does. The tools build on nothing of
// the launcher, so the text is held here; the tool tests keep it equal to the launcher's.

namespace trombulato::run {

inline constexpr char kLauncherBanner[] = "TRoMBuLaTo By QuiRKo";

}  // namespace trombulato::run
