// The file sink gathers frames into large blocks: what reaches the file is every frame in order
// however the writes were cut, and a write the file system refuses is reported, not lost.

#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/audio/file_sink.h"
#include "tests/support/temp_folder.h"

namespace trombulato {
namespace {

std::vector<int16_t> Counting(size_t frames) {
  std::vector<int16_t> s(2 * frames);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i * 40503u);
  return s;
}

std::vector<int16_t> ReadBack(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  std::vector<int16_t> s(2 * static_cast<size_t>(info.frames));
  s.resize(2 * static_cast<size_t>(sf_readf_short(file, s.data(), info.frames)));
  sf_close(file);
  return s;
}

// Through the page cache, and (a render's files) with the whole blocks past it where the file
// system takes that: the same file either way.
class AudioFileSinkWrites : public ::testing::TestWithParam<bool> {};

TEST_P(AudioFileSinkWrites, EveryFrameInOrderHoweverTheWritesAreCut) {
  const size_t block = FileSink::kBlockFrames;
  // Pieces around the block's size: below, exactly, above, and many small ones between.
  const size_t pieces[] = {1, 31, block - 32, block, 3 * block + 5, 7, block - 1, 2, 47};
  size_t total = 0;
  for (const size_t n : pieces) total += n;
  const std::vector<int16_t> frames = Counting(total);
  const testing::TempFolder folder;
  for (const char* name : {"sink_pieces.wav", "sink_pieces.flac"}) {
    const std::string path = folder.path / ((GetParam() ? "direct_" : "") + std::string(name));
    FileSink sink;
    sink.SetDirect(GetParam());
    ASSERT_TRUE(sink.Open(path, 48000)) << sink.error();
    size_t at = 0;
    for (const size_t n : pieces) {
      ASSERT_TRUE(sink.Write(frames.data() + 2 * at, n)) << name << " " << n;
      at += n;
    }
    EXPECT_EQ(sink.framesWritten(), total);
    ASSERT_TRUE(sink.Close()) << sink.error();
    EXPECT_FALSE(sink.isOpen());
    EXPECT_EQ(ReadBack(path), frames) << name;
  }
}

TEST_P(AudioFileSinkWrites, AWavTakesNoMoreRoomOnDiskThanItsFrames) {
  // Room is reserved ahead of the writes; what the file did not use is given back at the close.
  const testing::TempFolder folder;
  const std::string path = folder.path / "sink_room.wav";
  const std::vector<int16_t> frames = Counting(3 * FileSink::kBlockFrames + 40000);
  FileSink sink;
  sink.SetDirect(GetParam());
  ASSERT_TRUE(sink.Open(path, 48000)) << sink.error();
  ASSERT_TRUE(sink.Write(frames.data(), frames.size() / 2));
  ASSERT_TRUE(sink.Close()) << sink.error();
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(static_cast<size_t>(status.st_size), 44 + 2 * frames.size());
  EXPECT_LT(static_cast<int64_t>(status.st_blocks) * 512, status.st_size + 256 * 1024);
  EXPECT_EQ(ReadBack(path), frames);
}

INSTANTIATE_TEST_SUITE_P(AudioFileSink, AudioFileSinkWrites, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "PastThePageCache" : "ThroughThePageCache";
                         });

TEST(AudioFileSink, AFileThatCannotGrowIsReported) {
  // The process may not make files larger than 64 KB for the length of this test; the signal
  // that would end it is ignored, so the write itself fails.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &before);
  rlimit small = saved;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

  const testing::TempFolder folder;
  const std::string path = folder.path / "sink_full.wav";
  const std::vector<int16_t> frames = Counting(48000);
  bool failedAt = false;
  {
    FileSink sink;
    ASSERT_TRUE(sink.Open(path, 48000)) << sink.error();
    bool ok = true;
    for (size_t at = 0; at < 48000 && ok; at += 480) ok = sink.Write(frames.data() + 2 * at, 480);
    const bool closed = sink.Close();
    failedAt = !ok || !closed;
    EXPECT_FALSE(closed);  // a failure stays reported
    EXPECT_FALSE(sink.error().empty());
    EXPECT_LT(sink.framesWritten(), 48000u);
    EXPECT_FALSE(sink.Write(frames.data(), 1));
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &before, nullptr);
  EXPECT_TRUE(failedAt);
}

}  // namespace
}  // namespace trombulato
