// The gain that cannot clip in real time either: trombulato-run's music in process (the rig and
// frame chain trombulato-play plays through too) at +20 dB on SDL's dummy driver, every buffer
// looked at as it goes to the device. The limiter is the last stage before the device, after
// the rate converter, whose ringing on the limited square wave's edges would otherwise reach
// past full scale; with the limiter off the same gain clips. A change of gain while the music
// plays keeps to the same order.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/module_builder.h"
#include "tests/tools/tool_process.h"
#include "tools/common/front_door.h"
#include "tools/run/music.h"

namespace trombulato {
namespace {

constexpr int kCeiling = 29205;  // -1 dBFS

// Full-scale square waves, one on a left channel and one on a right one, for ever.
tools::ModuleInput LoudSong() {
  std::vector<uint8_t> wave(64);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = i < 32 ? 0x7F : 0x80;
  ModuleBuilder b;
  b.Sample(1, wave, 64, 0, 32).Orders({0});
  b.SetCell(0, 0, 0, 1, 428);
  b.SetCell(0, 0, 1, 1, 320);
  tools::ModuleInput input;
  input.path = input.shown = "loud.mod";
  input.file.bytes = b.Build();
  return input;
}

struct Played {
  int peak = 0;
  size_t frames = 0;
};

// The loudest sample the device was handed over half a second of the song, at `gainDb`, and (when
// `thenDb` is given) half a second more after a change of gain to it.
Played PlayLoud(double gainDb, tools::Limiter limiter, std::optional<double> thenDb = {}) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::mutex lock;
  Played played;
  run::MusicSettings settings;
  settings.playback.plan.repeatGiven = true;
  settings.playback.plan.repeat = -1;
  settings.playback.gainDb = gainDb;
  settings.playback.limiter = limiter;
  settings.played = [&](const int16_t* stereo, size_t frames) {
    std::lock_guard guard(lock);
    for (size_t i = 0; i < 2 * frames; ++i) {
      played.peak = std::max(played.peak, std::abs(int{stereo[i]}));
    }
    played.frames += frames;
  };
  run::Music music(settings);
  std::string why;
  EXPECT_TRUE(music.Start(&why)) << why;
  EXPECT_EQ(music.NoDevice(), "") << "the dummy driver plays";
  const tools::ModuleInput song = LoudSong();
  EXPECT_TRUE(music.Play(song, &why)) << why;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (thenDb) {
    music.SetGain(*thenDb);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  EXPECT_TRUE(music.Finish(&why)) << why;
  std::lock_guard guard(lock);
  return played;
}

TEST(RealTimeLimiter, HighGainNeverClipsWhatTheDeviceIsHanded) {
  const Played limited = PlayLoud(20, tools::Limiter::kAboveUnity);
  EXPECT_GT(limited.frames, 10000u);
  EXPECT_LE(limited.peak, kCeiling);
  EXPECT_GT(limited.peak, 25000) << "the song sounds, raised";
  // The same gain without the limiter clips: the ceiling above is the limiter's doing.
  EXPECT_GE(PlayLoud(20, tools::Limiter::kOff).peak, 32767);
}

TEST(RealTimeLimiter, AGainRaisedWhilePlayingNeverClipsEither) {
  // From 0 dB (no limiter: the square wave's own level) to +20 dB (the limiter comes in).
  const Played raised = PlayLoud(0, tools::Limiter::kAboveUnity, 20);
  EXPECT_GT(raised.frames, 20000u);
  EXPECT_LE(raised.peak, kCeiling);
}

}  // namespace
}  // namespace trombulato
