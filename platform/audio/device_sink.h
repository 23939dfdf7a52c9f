#pragma once
// The computer's sound device through SDL2. SDL_AUDIODRIVER picks the driver as SDL users expect
// ("dummy" and "disk" serve machines without sound hardware). Opening fails quietly: the noise
// that some back ends print while they look for hardware is kept off the user's screen.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace trombulato {

struct SdlLibrary;

class DeviceSink {
 public:
  // Called on the device's own thread: fill `frames` stereo frames (left, right interleaved).
  using Pull = std::function<void(int16_t* stereo, size_t frames)>;

  DeviceSink() = default;
  ~DeviceSink();
  DeviceSink(const DeviceSink&) = delete;
  DeviceSink& operator=(const DeviceSink&) = delete;

  // Opens the default output at `rate` (16-bit stereo), paused, asking for buffers of
  // `bufferFrames` (64 to 32768). Returns false when there is no device; error() then says why.
  bool Open(unsigned rate, Pull pull, unsigned bufferFrames);
  void Close();  // waits for a running callback to return
  void Pause(bool paused);

  bool isOpen() const { return device_ != 0; }
  unsigned rate() const { return rate_; }
  const std::string& error() const { return error_; }
  std::string driverName() const;

 private:
  static void Callback(void* self, uint8_t* stream, int bytes);
  const SdlLibrary* sdl_ = nullptr;  // loaded at the first Open
  uint32_t device_ = 0;
  unsigned rate_ = 0;
  bool sdlStarted_ = false;
  Pull pull_;
  std::string error_;
};

}  // namespace trombulato
