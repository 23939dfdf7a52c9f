// libopenmpt through its C interface.

#include <libopenmpt/libopenmpt.h>

#include "peer.h"

namespace trombulato::peers {

const char* PeerName() {
  return "libopenmpt";
}

PeerRender RenderOnce(const std::vector<uint8_t>& file, unsigned rate) {
  PeerRender r;
  int error = 0;
  const char* message = nullptr;
  openmpt_module* mod = openmpt_module_create_from_memory2(
      file.data(), file.size(), openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
      nullptr, &error, &message, nullptr);
  if (mod == nullptr) {
    r.error = message != nullptr ? message : "cannot load";
    openmpt_free_string(message);
    return r;
  }
  // Plain linear interpolation for every format: no Amiga filter emulation, which would take the
  // place of the chosen interpolation for MOD files.
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
  openmpt_module_ctl_set_boolean(mod, "render.resampler.emulate_amiga", 0);
  openmpt_module_ctl_set_text(mod, "play.at_end", "stop");
  openmpt_module_set_repeat_count(mod, 0);

  std::vector<int16_t> block(kBlockFrames * 2);
  for (;;) {
    const size_t n = openmpt_module_read_interleaved_stereo(mod, static_cast<int32_t>(rate),
                                                            kBlockFrames, block.data());
    if (n == 0) break;
    r.frames += n;
    r.peak = BlockPeak(block.data(), n, r.peak);
  }
  openmpt_module_destroy(mod);
  r.ok = true;
  return r;
}

}  // namespace trombulato::peers
