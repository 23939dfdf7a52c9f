// An effect fired through trombulato-run's control socket is heard within 30 ms of the request:
// the run's music in process with effects (the short buffer they choose), on SDL's dummy driver,
// every buffer timed as it goes to the device. The song is silent, so an effect's first frame is
// the first loud one after its request; it plays at the time its buffer was handed over plus its
// place in it.

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/module_builder.h"
#include "tools/common/command_line.h"
#include "tools/common/front_door.h"
#include "tools/run/control_socket.h"
#include "tools/run/music.h"

namespace trombulato {
namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kRate = 48000;
constexpr int kEffects = 5;

// One pattern of empty rows, played for ever: silence.
tools::ModuleInput SilentSong() {
  ModuleBuilder b("M.K.");
  b.Sample(1, std::vector<uint8_t>(64, 0x20), 64, 0, 32);
  b.SongLength(1);
  tools::ModuleInput input;
  input.path = input.shown = "silence.mod";
  input.file.bytes = b.Build();
  return input;
}

struct Buffer {
  Clock::time_point at;
  size_t first;  // its first frame's number in the stream
};

TEST(EffectLatency, EffectsFiredThroughTheSocketStartWithin30Ms) {
  EXPECT_EQ(tools::LatencyFor(std::nullopt, true), Latency::kLive);
  EXPECT_EQ(tools::LatencyFor(std::nullopt, false), Latency::kBackground);
  EXPECT_EQ(tools::LatencyFor(Latency::kBackground, true), Latency::kBackground);

  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::mutex lock;
  std::vector<Buffer> buffers;
  std::vector<int16_t> left;  // the stream's left channel
  run::MusicSettings settings;
  settings.playback.plan.repeatGiven = true;
  settings.playback.plan.repeat = -1;
  settings.latency = tools::LatencyFor(std::nullopt, true);
  settings.played = [&](const int16_t* stereo, size_t frames) {
    const Clock::time_point now = Clock::now();
    std::lock_guard guard(lock);
    buffers.push_back({now, left.size()});
    for (size_t i = 0; i < frames; ++i) left.push_back(stereo[2 * i]);
  };
  run::Music music(settings);
  std::string why;
  ASSERT_TRUE(music.Start(&why)) << why;
  std::vector<std::string> noRoom;
  // 50 ms of a loud constant: a step the output stage lets through at once.
  music.FillBank({{"1-click.wav", std::vector<uint8_t>(400, 0x40), 8000}}, &noRoom);
  ASSERT_TRUE(noRoom.empty());
  const tools::ModuleInput song = SilentSong();
  ASSERT_TRUE(music.Play(song, &why)) << why;

  // The socket served on a thread of its own, as the run's loop serves it.
  run::ControlSocket socket([&](std::string_view line) {
    return line == "effect 1" ? music.FireEffect(1, std::nullopt, std::nullopt) : "error";
  });
  ASSERT_TRUE(socket.Open(&why)) << why;
  std::atomic<bool> serving{true};
  std::thread server([&] {
    while (serving.load()) {
      std::vector<pollfd> entries;
      socket.AddPollEntries(entries);
      if (poll(entries.data(), entries.size(), 20) > 0)
        socket.Serve(entries.data(), entries.size());
    }
  });
  const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.path().c_str());
  ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  std::vector<Clock::time_point> asked;
  for (int k = 0; k < kEffects; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    asked.push_back(Clock::now());
    ASSERT_EQ(write(client, "effect 1\n", 9), 9);
    char reply[64];
    ASSERT_GT(read(client, reply, sizeof reply), 0);
    EXPECT_EQ(std::string(reply, 6), "voice ");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  close(client);
  serving.store(false);
  server.join();
  ASSERT_TRUE(music.Finish(&why)) << why;

  std::lock_guard guard(lock);
  std::vector<double> latencies;
  for (const Clock::time_point t : asked) {
    // From the first buffer handed over after the request: the first loud frame.
    const auto after =
        std::find_if(buffers.begin(), buffers.end(), [&](const Buffer& b) { return b.at >= t; });
    ASSERT_NE(after, buffers.end());
    size_t f = after->first;
    while (f < left.size() && std::abs(int(left[f])) < 1000) ++f;
    ASSERT_LT(f, left.size()) << "the effect was not heard";
    const auto holder =
        std::prev(std::upper_bound(buffers.begin(), buffers.end(), f,
                                   [](size_t frame, const Buffer& b) { return frame < b.first; }));
    const double heard = std::chrono::duration<double, std::milli>(holder->at - t).count() +
                         1000.0 * double(f - holder->first) / kRate;
    latencies.push_back(heard);
  }
  std::string all;
  for (const double ms : latencies) all += std::to_string(ms) + " ms ";
  std::vector<double> sorted = latencies;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_LT(sorted[kEffects / 2], 30.0) << all;
  // A loaded machine may delay one; the background's buffer would put every one past 60 ms.
  EXPECT_LT(sorted.back(), 60.0) << all;
  EXPECT_GT(sorted.front(), 0.0) << all;
}

}  // namespace
}  // namespace trombulato
