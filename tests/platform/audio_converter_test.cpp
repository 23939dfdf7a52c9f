// Rate conversion of the card's frames, and sound files written and read back.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/audio/file_sink.h"
#include "platform/audio/rate_converter.h"
#include "tests/support/temp_folder.h"

namespace trombulato {
namespace {

// `frames` stereo frames of a sine at `hz` (left) and its negation (right).
std::vector<int16_t> Tone(double hz, double rate, size_t frames, double phase = 0) {
  std::vector<int16_t> out(2 * frames);
  for (size_t i = 0; i < frames; ++i) {
    const double v = 12000 * std::sin(phase + 2 * M_PI * hz * i / rate);
    out[2 * i] = static_cast<int16_t>(std::lround(v));
    out[2 * i + 1] = static_cast<int16_t>(-std::lround(v));
  }
  return out;
}

int LeftRisingCrossings(const std::vector<int16_t>& s, size_t from, size_t to) {
  int n = 0;
  for (size_t i = from + 1; i < to; ++i) n += (s[2 * (i - 1)] < 0 && s[2 * i] >= 0) ? 1 : 0;
  return n;
}

TEST(AudioConverter, EqualRatesPassThrough) {
  RateConverter converter(44100);
  const std::vector<int16_t> in = Tone(440, 44100, 1000);
  std::vector<int16_t> out;
  ASSERT_TRUE(converter.Push(in.data(), in.size() / 2, 44100, out));
  converter.Finish(out);
  EXPECT_EQ(out, in);

  RateConverter follow(0);  // the chip's own rate: taken from the first input
  out.clear();
  ASSERT_TRUE(follow.Push(in.data(), in.size() / 2, 30870, out));
  EXPECT_EQ(follow.outputRate(), 30870u);
  EXPECT_EQ(out, in);
}

TEST(AudioConverter, ConvertsLengthAndPitch) {
  RateConverter converter(48000);
  const std::vector<int16_t> in = Tone(1000, 30870, 30870);  // one second
  std::vector<int16_t> out;
  for (size_t at = 0; at < in.size() / 2; at += 617) {  // in pieces, as the machine renders
    const size_t n = std::min<size_t>(617, in.size() / 2 - at);
    ASSERT_TRUE(converter.Push(in.data() + 2 * at, n, 30870, out));
  }
  converter.Finish(out);
  EXPECT_NEAR(double(out.size() / 2), 48000, 2);
  EXPECT_NEAR(LeftRisingCrossings(out, 0, out.size() / 2), 1000, 1);
  EXPECT_EQ(out[2 * 24000], -out[2 * 24000 + 1]);  // channels stay apart and in order
}

TEST(AudioConverter, ChipRateChangeRestartsWithoutLosingTime) {
  // The card reset takes the chip from 14 voices (44,100 Hz) to 20 (30,870 Hz).
  RateConverter converter(48000);
  std::vector<int16_t> out;
  const std::vector<int16_t> first = Tone(1000, 44100, 22050);
  const std::vector<int16_t> second = Tone(1000, 30870, 15435, M_PI);  // continues the phase
  ASSERT_TRUE(converter.Push(first.data(), first.size() / 2, 44100, out));
  ASSERT_TRUE(converter.Push(second.data(), second.size() / 2, 30870, out));
  converter.Finish(out);
  EXPECT_EQ(converter.restarts(), 1u);
  EXPECT_EQ(converter.inputRate(), 0);  // finished: the next input starts afresh
  const size_t total = out.size() / 2;
  EXPECT_NEAR(double(total), 48000, 4);  // half a second at each rate, nothing lost
  EXPECT_NEAR(LeftRisingCrossings(out, 0, total / 2), 500, 1);
  EXPECT_NEAR(LeftRisingCrossings(out, total / 2, total), 500, 1);
  // No click at the change (half a second in): neighbouring frames differ no more than the
  // tone's slope allows.
  const double slope = 12000 * 2 * M_PI * 1000 / 48000;
  for (size_t i = 23800; i < 24200; ++i) {
    ASSERT_LT(std::abs(out[2 * (i + 1)] - out[2 * i]), 1.2 * slope) << i;
  }
}

TEST(AudioFile, WritesWavAndFlacThatReadBack) {
  const std::vector<int16_t> frames = Tone(440, 30870, 5000);
  struct Case {
    const char* name;
    int major;
  };
  const testing::TempFolder folder;
  for (const Case c : {Case{"out.wav", SF_FORMAT_WAV}, Case{"out.FLAC", SF_FORMAT_FLAC},
                       Case{"out.flac", SF_FORMAT_FLAC}}) {
    const std::string path = folder.path / c.name;
    {
      FileSink sink;
      ASSERT_TRUE(sink.Open(path, 30870)) << sink.error();
      ASSERT_TRUE(sink.Write(frames.data(), 3000));
      ASSERT_TRUE(sink.Write(frames.data() + 6000, 2000));
      EXPECT_EQ(sink.framesWritten(), 5000u);
    }  // closed by the destructor
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << c.name;
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, c.major) << c.name;
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16) << c.name;
    EXPECT_EQ(info.samplerate, 30870);
    EXPECT_EQ(info.channels, 2);
    std::vector<int16_t> back(frames.size() + 2);
    EXPECT_EQ(sf_readf_short(file, back.data(), 5001), 5000);
    back.resize(frames.size());
    EXPECT_EQ(back, frames) << c.name;
    sf_close(file);
  }
}

TEST(AudioFile, ReportsAFileThatCannotBeCreated) {
  FileSink sink;
  EXPECT_FALSE(sink.Open("/nonexistent-folder/out.wav", 48000));
  EXPECT_FALSE(sink.error().empty());
  EXPECT_FALSE(sink.isOpen());
  const int16_t frame[2] = {1, 2};
  EXPECT_FALSE(sink.Write(frame, 1));
}

}  // namespace
}  // namespace trombulato
