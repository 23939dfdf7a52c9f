// libmikmod with its no-sound driver; the software mixer is driven directly into memory.

#include <mikmod.h>

#include "peer.h"

namespace trombulato::peers {

const char* PeerName() {
  return "libmikmod";
}

PeerRender RenderOnce(const std::vector<uint8_t>& file, unsigned rate) {
  PeerRender r;
  MikMod_RegisterDriver(&drv_nos);
  MikMod_RegisterAllLoaders();
  md_mixfreq = static_cast<UWORD>(rate);
  md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC | DMODE_INTERP;
  md_reverb = 0;
  if (MikMod_Init("") != 0) {
    r.error = MikMod_strerror(MikMod_errno);
    return r;
  }
  MODULE* mod = Player_LoadMem(reinterpret_cast<const char*>(file.data()),
                               static_cast<int>(file.size()), 64, 0);
  if (mod == nullptr) {
    r.error = MikMod_strerror(MikMod_errno);
    MikMod_Exit();
    return r;
  }
  // Once through: no restart at the end, and no backward jump to an earlier order.
  mod->wrap = 0;
  mod->loop = 0;
  Player_Start(mod);

  std::vector<int16_t> block(kBlockFrames * 2);
  while (Player_Active()) {
    const ULONG bytes = VC_WriteBytes(reinterpret_cast<SBYTE*>(block.data()),
                                      static_cast<ULONG>(block.size() * sizeof(int16_t)));
    const size_t n = bytes / 4;
    if (n == 0) break;
    r.frames += n;
    r.peak = BlockPeak(block.data(), n, r.peak);
  }
  Player_Stop();
  Player_Free(mod);
  MikMod_Exit();
  r.ok = true;
  return r;
}

}  // namespace trombulato::peers
