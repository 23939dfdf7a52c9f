#include "platform/audio/device_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/audio/sdl_library.h"

namespace trombulato {
namespace {

// Sends standard error to /dev/null while it lives: the ALSA library reports a missing sound card
// there on its own while SDL probes for a device, and our users see only the program's output.
class QuietStderr {
 public:
  QuietStderr() {
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

DeviceSink::~DeviceSink() {
  Close();
}

bool DeviceSink::Open(unsigned rate, Pull pull, unsigned bufferFrames) {
  Close();
  const SdlLibrary* sdl = LoadSdl();
  if (sdl == nullptr) {
    error_ = "the SDL library (libSDL2-2.0.so.0) cannot be loaded";
    return false;
  }
  sdl_ = sdl;
  QuietStderr quiet;
  // SDL would catch SIGINT and SIGTERM for its own event queue, which no program here reads: the
  // signals would be swallowed. The programs keep them (host/signals.h).
  sdl->setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // SDL reads SDL_AUDIODRIVER itself here.
  if (sdl->initSubSystem(SDL_INIT_AUDIO) != 0) {
    error_ = sdl->getError();
    return false;
  }
  sdlStarted_ = true;
  pull_ = std::move(pull);
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = static_cast<int>(rate);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(std::clamp(bufferFrames, 64u, 32768u));
  want.callback = &DeviceSink::Callback;
  want.userdata = this;
  // No changes allowed: SDL converts to whatever the hardware takes, we always see `rate`.
  device_ = sdl->openAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    error_ = sdl->getError();
    Close();
    return false;
  }
  rate_ = rate;
  error_.clear();
  return true;
}

void DeviceSink::Close() {
  if (device_ != 0) {
    sdl_->closeAudioDevice(device_);  // returns once the callback has finished
    device_ = 0;
  }
  if (sdlStarted_) {
    sdl_->quitSubSystem(SDL_INIT_AUDIO);
    sdlStarted_ = false;
  }
  pull_ = nullptr;
  rate_ = 0;
}

void DeviceSink::Pause(bool paused) {
  if (device_ != 0) sdl_->pauseAudioDevice(device_, paused ? 1 : 0);
}

std::string DeviceSink::driverName() const {
  const char* name = sdlStarted_ ? sdl_->getCurrentAudioDriver() : nullptr;
  return name ? name : "";
}

void DeviceSink::Callback(void* self, uint8_t* stream, int bytes) {
  auto* sink = static_cast<DeviceSink*>(self);
  sink->pull_(reinterpret_cast<int16_t*>(stream),
              static_cast<size_t>(bytes) / (2 * sizeof(int16_t)));
}

}  // namespace trombulato
