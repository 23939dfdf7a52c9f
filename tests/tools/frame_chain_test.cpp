// The one road of the sound, card -> rate converter -> shaping (gain, stereo, limiter) -> sink, in
// process: a change of gain acts from the next frames on, the shaping is that of the converted
// frames (so an unshaped or unlimited render is the converter's frames, shaped as ever), and both
// clocks give the same shaped frames, in virtual time to the tool's sink and in real time on the
// pacing clock to the file the driver writes.

#include "tools/common/frame_chain.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/pc.h"
#include "tests/tools/tool_process.h"

namespace trombulato {
namespace {

constexpr unsigned kDivisor = 20;
constexpr unsigned kChipRate = 30870;  // 617,400 Hz over 20 voices: no conversion

// A source of frames that gives one constant frame.
class ConstantSource : public AudioSource {
 public:
  unsigned FrameDivisor() const override { return kDivisor; }
  void Render(int16_t* stereo, size_t frames) override {
    for (size_t i = 0; i < frames; ++i) {
      stereo[2 * i] = 1000;
      stereo[2 * i + 1] = -3000;
    }
  }
};

// A source whose frames differ from one to the next, the same on every machine from its start.
class RampSource : public AudioSource {
 public:
  unsigned FrameDivisor() const override { return kDivisor; }
  void Render(int16_t* stereo, size_t frames) override {
    for (size_t i = 0; i < frames; ++i, ++made_) {
      stereo[2 * i] = static_cast<int16_t>(made_ % 20000 - 10000);
      stereo[2 * i + 1] = static_cast<int16_t>(3 * (made_ % 7000) - 9000);
    }
  }

 private:
  int64_t made_ = 0;
};

TEST(FrameChain, ShapesTheMachinesFramesFromTheNextOnWhileItLives) {
  ConstantSource card;  // outlives the machine, which lets go of it at its end
  EmulatedPc pc;
  pc.AttachAudio(&card);
  std::vector<int16_t> last(2);
  const auto keepLast = [&](const int16_t* stereo, size_t frames) {
    last.assign(stereo + 2 * (frames - 1), stereo + 2 * frames);
    return true;
  };
  {
    tools::FrameChain chain(pc, card, tools::Shaping{0, 0}, kChipRate, RateMethod::kDefault,
                            keepLast);  // mono
    pc.RunMs(5);
    EXPECT_EQ(last, (std::vector<int16_t>{-1000, -1000}));
    chain.SetShaping(tools::Shaping{20 * std::log10(2.0), 100});  // twice as loud
    pc.RunMs(5);
    EXPECT_EQ(last, (std::vector<int16_t>{2000, -6000}));
    EXPECT_TRUE(chain.Finish());
  }
  pc.SetFrameSink(
      [&](const int16_t* stereo, size_t frames, unsigned) { keepLast(stereo, frames); });
  pc.RunMs(5);
  EXPECT_EQ(last, (std::vector<int16_t>{1000, -3000}));
}

// In virtual time at 48 kHz: the converted frames of an unshaped chain, shaped afterwards, are the
// chain's frames with that shaping, with the limiter off (a level that saturates) and on.
TEST(FrameChain, ShapesTheConvertedFrames) {
  const auto render = [](const tools::Shaping& shaping) {
    RampSource card;
    EmulatedPc pc;
    pc.AttachAudio(&card);
    std::vector<int16_t> frames;
    tools::FrameChain chain(pc, card, shaping, 48000, RateMethod::kDefault,
                            [&](const int16_t* stereo, size_t n) {
                              frames.insert(frames.end(), stereo, stereo + 2 * n);
                              return true;
                            });
    pc.RunMs(300);
    EXPECT_TRUE(chain.Finish());
    return frames;
  };
  const std::vector<int16_t> plain = render(tools::Shaping{});
  ASSERT_GT(plain.size(), 20000u);
  for (const tools::Shaping shaping :
       {tools::Shaping{-3, 150}, tools::Shaping{9, 60, tools::Limiter::kOff},
        tools::Shaping{9, 60, tools::Limiter::kOn}}) {
    std::vector<int16_t> expected = plain;
    tools::SoundShaping(shaping).Apply(expected.data(), expected.size() / 2);
    EXPECT_EQ(render(shaping), expected)
        << shaping.gainDb << " dB, " << shaping.stereoPercent << " %";
    EXPECT_NE(expected, plain);
  }
}

// At the chip's rate and converted to 48 kHz: in the one order, the limiter after the converter,
// on both clocks (the ramp's right side, raised, reaches into the limiter's knee).
class BothClocks : public ::testing::TestWithParam<unsigned> {};

TEST_P(BothClocks, GiveTheSameShapedFrames) {
  constexpr double kGainDb = 6;
  constexpr int kStereo = 40;
  const unsigned rate = GetParam();
  std::vector<int16_t> virtualFrames;
  {
    RampSource card;
    EmulatedPc pc;
    pc.AttachAudio(&card);
    tools::FrameChain chain(pc, card, tools::Shaping{kGainDb, kStereo}, rate, RateMethod::kDefault,
                            [&](const int16_t* stereo, size_t frames) {
                              virtualFrames.insert(virtualFrames.end(), stereo,
                                                   stereo + 2 * frames);
                              return true;
                            });
    pc.RunMs(400);
    ASSERT_TRUE(chain.Finish());
  }
  testing::TempFolder dir;
  const auto file = dir.path / "played.wav";
  {
    RampSource card;
    EmulatedPc pc;
    pc.AttachAudio(&card);
    RealTimeOptions options;
    options.useDevice = false;  // the pacing clock, which writes what it plays to the file
    options.sinkRate = rate;
    options.filePath = file.string();
    tools::FrameChain chain(pc, card, tools::Shaping{kGainDb, kStereo}, options);
    ASSERT_TRUE(chain.clock()->Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_TRUE(chain.clock()->Stop());
  }
  const testing::SoundFile played = testing::ReadSoundFile(file);
  ASSERT_EQ(played.rate, int(rate));
  ASSERT_GT(played.frames, 1000);
  // The file's last few frames were converted with silence after them (its stream ended there).
  const size_t common = std::min(played.samples.size() - 2 * 64, virtualFrames.size());
  ASSERT_GT(common, 2000u);
  for (size_t i = 0; i < common; ++i) {
    ASSERT_EQ(played.samples[i], virtualFrames[i]) << "sample " << i;
  }
  // Shaped: not the ramp itself.
  EXPECT_NE(virtualFrames[0], -10000);
}

INSTANTIATE_TEST_SUITE_P(FrameChain, BothClocks, ::testing::Values(kChipRate, 48000u));

}  // namespace
}  // namespace trombulato
