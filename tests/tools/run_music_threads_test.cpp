// trombulato-run's music in process, on the pacing clock: the replies its control channel gives
// (the song's state, the effects and the voices they take, pause and resume of the machine's
// clock, the gain, stop), and the end of the passes waking the run's loop from the timer's vector.
// The socket, the command and the signals stay with the process tests.

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/run_fixture.h"
#include "tools/common/front_door.h"
#include "tools/run/music.h"

namespace trombulato {
namespace {

const std::regex kStatus(
    R"(ms=(\d+) pos=\d+ row=\d+ speed=\d+( c\d=\d+,\d+,\d+,\d+,\d+){4} order=\d+ line=\d+)");

uint32_t StatusMs(const std::string& line) {
  std::smatch m;
  return std::regex_match(line, m, kStatus) ? uint32_t(std::stoul(m[1])) : 0;
}

tools::ModuleInput ShortSong() {
  tools::ModuleInput input;
  input.path = input.shown = "song.mod";
  input.file.bytes = testing::ShortSong();
  return input;
}

std::vector<tools::EffectSound> TwoSounds() {
  return {{"1-beep.wav", std::vector<uint8_t>(2000, 0x30), testing::kBeepRate},
          {"2-boom.wav", std::vector<uint8_t>(2000, 0xD0), testing::kBoomRate}};
}

run::MusicSettings OnThePacingClock() {
  run::MusicSettings settings;
  settings.useDevice = false;
  settings.playback.plan.repeatGiven = true;
  settings.playback.plan.repeat = -1;  // for ever, as the runner's default
  return settings;
}

TEST(RunMusic, RepliesAsTheControlChannelGivesThem) {
  run::Music music(OnThePacingClock());
  std::string why;
  ASSERT_TRUE(music.Start(&why)) << why;
  std::vector<std::string> noRoom;
  music.FillBank(TwoSounds(), &noRoom);
  EXPECT_TRUE(noRoom.empty());
  const tools::ModuleInput song = ShortSong();
  ASSERT_TRUE(music.Play(song, &why)) << why;

  EXPECT_TRUE(std::regex_match(music.Status(), kStatus)) << music.Status();
  // The bank's rotation from voice 8 on, as the player reports it.
  EXPECT_EQ(music.FireEffect(1, std::nullopt, std::nullopt), "voice 8");
  EXPECT_EQ(music.FireEffect(2, 30, 0), "voice 9");
  EXPECT_EQ(music.FireEffect(3, std::nullopt, std::nullopt), "error effect 3: there are 2 effects");
  EXPECT_EQ(music.SetGain(-6.5), "gain -6.5 dB");

  // Paused, the machine's clock stands still; resumed, it runs on.
  EXPECT_EQ(music.Pause(), "paused");
  const uint32_t paused = StatusMs(music.Status());
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(StatusMs(music.Status()), paused);
  EXPECT_EQ(music.Resume(), "resumed");
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_GE(StatusMs(music.Status()), paused + 150);

  EXPECT_EQ(music.Stop(), "stopped");
  EXPECT_EQ(music.Status(), "error no music is playing: it was stopped");
  // The effects go on without the song.
  EXPECT_EQ(music.FireEffect(1, std::nullopt, std::nullopt), "voice 10");
  EXPECT_TRUE(music.Finish(&why)) << why;
}

TEST(RunMusic, TheEndOfThePassesWakesTheLoopOnce) {
  run::MusicSettings settings = OnThePacingClock();
  settings.playback.plan.repeat = 0;  // one pass of 1.28 seconds
  run::Music music(settings);
  std::string why;
  ASSERT_TRUE(music.Start(&why)) << why;
  EXPECT_EQ(music.Status(), "error no music is playing: no module is loaded");
  const tools::ModuleInput song = ShortSong();
  ASSERT_TRUE(music.Play(song, &why)) << why;
  pollfd wake{music.wakeFd(), POLLIN, 0};
  ASSERT_EQ(poll(&wake, 1, 20000), 1) << "the pass did not end";
  music.Woken();
  EXPECT_EQ(music.Status(), "error no music is playing: the song has played its passes");
  wake.revents = 0;
  EXPECT_EQ(poll(&wake, 1, 200), 0) << "woken once";
  EXPECT_TRUE(music.Finish(&why)) << why;
}

}  // namespace
}  // namespace trombulato
