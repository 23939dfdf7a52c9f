// libxmp, one player frame at a time until the song comes round to where it began.

#include <xmp.h>

#include "peer.h"

namespace trombulato::peers {

const char* PeerName() {
  return "libxmp";
}

PeerRender RenderOnce(const std::vector<uint8_t>& file, unsigned rate) {
  PeerRender r;
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module_from_memory(ctx, file.data(), static_cast<long>(file.size())) != 0) {
    xmp_free_context(ctx);
    r.error = "cannot load";
    return r;
  }
  if (xmp_start_player(ctx, static_cast<int>(rate), 0) != 0) {
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    r.error = "cannot start";
    return r;
  }
  xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
  xmp_set_player(ctx, XMP_PLAYER_DSP, 0);  // no low-pass filter effect

  xmp_frame_info info{};
  while (xmp_play_frame(ctx) == 0) {
    xmp_get_frame_info(ctx, &info);
    if (info.loop_count > 0) break;  // the frame that starts the second pass is not counted
    const size_t n = static_cast<size_t>(info.buffer_size) / 4;
    r.frames += n;
    r.peak = BlockPeak(static_cast<const int16_t*>(info.buffer), n, r.peak);
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  r.ok = true;
  return r;
}

}  // namespace trombulato::peers
