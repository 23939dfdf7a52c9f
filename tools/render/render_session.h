#pragma once
// One render from the module to the sound file, as a host program drives the player: start-up,
// card reset, load, start, then the emulated PC in virtual time until the length is reached or
// the song loops.

#include "tools/render/render_options.h"

namespace trombulato::render {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the module did not load, or an output could not be written
constexpr int kExitUsage = 2;

// Messages go to standard error; returns the exit code.
int RunRender(const RenderOptions& options);

}  // namespace trombulato::render
