// DOS services on the host: files on disk and in memory, the conventional-memory arena, the
// environment and child programs.
#include "platform/host_dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/stepped_bytes.h"

namespace trombulato {
namespace {

namespace fs = std::filesystem;

// A fresh folder made the current directory for the test's life.
class InTempDir {
 public:
  InTempDir() : old_(fs::current_path()) {
    char name[] = "/tmp/trombulato-dos-XXXXXX";
    dir_ = ::mkdtemp(name);
    fs::current_path(dir_);
  }
  ~InTempDir() {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  void Write(const std::string& name, const std::string& text, bool executable = false) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    if (executable) fs::permissions(dir_ / name, fs::perms::owner_all);
  }

 private:
  fs::path old_;
  fs::path dir_;
};

std::vector<uint8_t> Bytes(size_t n) {
  return fakes::SteppedBytes(n, 7);
}

TEST(HostDosFiles, DiskFileReadsInOrderRewindsAndCloses) {
  InTempDir tmp;
  tmp.Write("f.bin", std::string("abcdefghij"));
  HostDos dos;
  uint16_t h = 0;
  ASSERT_TRUE(dos.Open("f.bin", &h));
  EXPECT_GE(h, 5);
  uint8_t buf[16] = {};
  EXPECT_EQ(dos.Read(h, buf, 4), 4);
  EXPECT_EQ(dos.Read(h, buf + 4, 16), 6);  // short at the end
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 10), "abcdefghij");
  EXPECT_EQ(dos.Read(h, buf, 1), 0);
  dos.Rewind(h);
  EXPECT_EQ(dos.Read(h, buf, 2), 2);
  EXPECT_EQ(buf[0], 'a');
  EXPECT_EQ(dos.openFiles(), 1u);
  dos.Close(h);
  EXPECT_EQ(dos.openFiles(), 0u);
  EXPECT_EQ(dos.Read(h, buf, 2), 0);  // a closed handle reads nothing
}

TEST(HostDosFiles, OpenFailsForMissingFilesAndFolders) {
  InTempDir tmp;
  fs::create_directory("sub");
  HostDos dos;
  uint16_t h = 0;
  EXPECT_FALSE(dos.Open("missing.dat", &h));
  EXPECT_FALSE(dos.Open("sub", &h));
  EXPECT_EQ(dos.openFiles(), 0u);
}

TEST(HostDosFiles, MemoryFileShadowsTheDiskAndReadsLargeCounts) {
  InTempDir tmp;
  tmp.Write("data001.dat", "disk");
  HostDos dos;
  const std::vector<uint8_t> bytes = Bytes(70000);
  dos.AddMemoryFile("data001.dat", bytes);
  uint16_t a = 0;
  uint16_t b = 0;
  ASSERT_TRUE(dos.Open("data001.dat", &a));
  ASSERT_TRUE(dos.Open("data001.dat", &b));  // two handles keep their own positions
  EXPECT_NE(a, b);
  std::vector<uint8_t> got(70000);
  EXPECT_EQ(dos.Read(a, got.data(), 65535), 65535);
  EXPECT_EQ(dos.Read(a, got.data() + 65535, 65535), 70000 - 65535);
  EXPECT_EQ(got, bytes);
  uint8_t first = 0xFF;
  EXPECT_EQ(dos.Read(b, &first, 1), 1);
  EXPECT_EQ(first, bytes[0]);
  dos.Close(a);
  dos.Close(b);
  dos.RemoveMemoryFile("data001.dat");
  ASSERT_TRUE(dos.Open("data001.dat", &a));
  EXPECT_EQ(dos.Read(a, got.data(), 100), 4);  // the disk file again
}

TEST(HostDosMemory, FirstFitReleaseAndCoalescing) {
  HostDos dos(1000 * 16);
  EXPECT_EQ(dos.arenaParagraphs(), 1000u);
  uint16_t a = 0, b = 0, c = 0, d = 0;
  ASSERT_TRUE(dos.Allocate(100, &a));
  ASSERT_TRUE(dos.Allocate(200, &b));
  ASSERT_TRUE(dos.Allocate(300, &c));
  EXPECT_EQ(a, HostDos::kFirstSegment);
  EXPECT_EQ(b, a + 100);
  EXPECT_EQ(c, b + 200);
  EXPECT_EQ(dos.largestFreeParagraphs(), 400u);
  EXPECT_FALSE(dos.Allocate(401, &d));  // no block that large is free

  dos.Free(a);
  ASSERT_TRUE(dos.Allocate(50, &d));  // first fit: the hole at the bottom
  EXPECT_EQ(d, a);
  dos.Free(d);
  dos.Free(b);  // the two holes below c join into 300 paragraphs
  EXPECT_FALSE(dos.Allocate(401, &d));
  ASSERT_TRUE(dos.Allocate(300, &d));
  EXPECT_EQ(d, a);
  dos.Free(d);
  dos.Free(c);
  EXPECT_EQ(dos.blocksHeld(), 0u);
  EXPECT_EQ(dos.largestFreeParagraphs(), 1000u);
  ASSERT_TRUE(dos.Allocate(1000, &d));
  dos.Free(0x0123);  // names no block: nothing changes
  EXPECT_EQ(dos.blocksHeld(), 1u);
}

TEST(HostDosMemory, DefaultArenaAndSixtyFourKilobytePieces) {
  HostDos dos;
  EXPECT_EQ(dos.arenaParagraphs(), 600u * 1024 / 16);
  uint16_t big = 0;
  ASSERT_TRUE(dos.Allocate(8192 + 1, &big));  // 128 KB and one paragraph
  uint8_t* base = dos.Memory(big);
  ASSERT_NE(base, nullptr);
  // The second 64 KB piece is 4096 paragraphs on, and bytes run on contiguously.
  EXPECT_EQ(dos.Memory(big + 4096), base + 65536);
  EXPECT_EQ(dos.Memory(big + 8192), base + 131072);
  base[65535] = 0x5A;
  EXPECT_EQ(dos.Memory(big + 4095)[15], 0x5A);
  EXPECT_EQ(dos.Memory(HostDos::kFirstSegment - 1), nullptr);
  // The arena's end still has an address, for an empty piece after a block that fills the arena;
  // the paragraph after it has none.
  EXPECT_EQ(dos.Memory(HostDos::kFirstSegment + 38400),
            dos.Memory(HostDos::kFirstSegment) + 38400 * 16);
  EXPECT_EQ(dos.Memory(HostDos::kFirstSegment + 38401), nullptr);
  // 600 KB hold nine 64 KB blocks, not ten.
  dos.Free(big);
  std::vector<uint16_t> blocks;
  uint16_t s = 0;
  while (dos.Allocate(4096, &s)) blocks.push_back(s);
  EXPECT_EQ(blocks.size(), 9u);
}

// Blocks are reached by segment and offset only: a file read into one, bytes copied out of one,
// and outside the arena nothing read and zeros copied.
TEST(HostDosMemory, ReadsIntoBlocksAndCopiesOutOfThem) {
  HostDos dos(256 * 1024);
  std::vector<uint8_t> bytes(70000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  dos.AddMemoryFile("f.dat", bytes);
  uint16_t block = 0;
  uint16_t handle = 0;
  ASSERT_TRUE(dos.Allocate(8192, &block));
  ASSERT_TRUE(dos.Open("f.dat", &handle));
  EXPECT_EQ(dos.ReadToBlock(handle, block, 0, 65535), 65535);
  EXPECT_EQ(dos.ReadToBlock(handle, block, 65535, 1), 1);
  EXPECT_EQ(dos.ReadToBlock(handle, block, 65536, 10000), 70000 - 65536);  // to the file's end
  uint8_t row[32] = {};
  dos.CopyFromBlock(block, 65530, row, 32);  // across the line between two 64 KB pieces
  EXPECT_TRUE(std::equal(row, row + 32, bytes.begin() + 65530));
  EXPECT_EQ(dos.Memory(block + 4096)[0], bytes[65536]);
  const uint16_t past = HostDos::kFirstSegment + 16384;  // the arena's end
  EXPECT_EQ(dos.ReadToBlock(handle, past, 0, 1), 0);
  std::fill(row, row + 32, 0xEE);
  dos.CopyFromBlock(past - 1, 0, row, 32);  // runs off the arena: none of it is memory
  EXPECT_EQ(std::count(row, row + 32, 0), 32);
  dos.Close(handle);
}

TEST(HostDosMemory, ZeroParagraphRequestsGetBlocksOfTheirOwn) {
  HostDos dos(64);
  uint16_t a = 0, b = 0;
  ASSERT_TRUE(dos.Allocate(0, &a));
  ASSERT_TRUE(dos.Allocate(0, &b));
  EXPECT_NE(a, b);
  dos.Free(a);
  EXPECT_EQ(dos.blocksHeld(), 1u);
}

TEST(HostDosEnvironment, ProcessEnvironmentOverridesAndTheCut) {
  ::setenv("TROMBULATO_TEST_VAR", "A220,I5", 1);
  HostDos dos;
  EXPECT_EQ(dos.GetEnv("TROMBULATO_TEST_VAR").view(), "A220,I5");
  EXPECT_EQ(dos.GetEnv("TROMBULATO_TEST_UNSET_VAR").view(), "");
  dos.UnsetEnv("TROMBULATO_TEST_VAR");
  EXPECT_EQ(dos.GetEnv("TROMBULATO_TEST_VAR").view(), "");
  dos.SetEnv("ULTRASND", std::string(300, 'x'));
  EXPECT_EQ(dos.GetEnv("ULTRASND").view(), std::string(255, 'x'));
  ::setenv("TROMBULATO_TEST_LONG", std::string(256, 'y').c_str(), 1);
  EXPECT_EQ(dos.GetEnv("TROMBULATO_TEST_LONG").view().size(), 255u);
  ::unsetenv("TROMBULATO_TEST_VAR");
  ::unsetenv("TROMBULATO_TEST_LONG");
}

TEST(HostDosExecute, RunsFromTheCurrentDirectoryAndReturnsTheExitCode) {
  InTempDir tmp;
  // The child sees its name as $0, no arguments, and the parent's environment.
  tmp.Write("child.dat",
            "#!/bin/sh\n"
            "[ \"$#\" = 0 ] || exit 90\n"
            "[ \"$TROMBULATO_CHILD_VAR\" = yes ] || exit 91\n"
            "echo \"$0\" > seen.txt\n"
            "exit 7\n",
            true);
  ::setenv("TROMBULATO_CHILD_VAR", "yes", 1);
  HostDos dos;
  EXPECT_EQ(dos.Execute("child.dat", ""), 7);
  ::unsetenv("TROMBULATO_CHILD_VAR");
  std::string seen;
  std::ifstream("seen.txt") >> seen;
  EXPECT_EQ(seen, "./child.dat");  // the shell reports the path it was started from
}

TEST(HostDosExecute, MissingOrNotExecutableGivesMinusOne) {
  InTempDir tmp;
  tmp.Write("plain.dat", "#!/bin/sh\nexit 0\n", false);
  HostDos dos;
  EXPECT_EQ(dos.Execute("missing.dat", ""), -1);
  EXPECT_EQ(dos.Execute("plain.dat", ""), -1);
  // No search path: a program that exists only on PATH is not found.
  EXPECT_EQ(dos.Execute("sh", ""), -1);
}

}  // namespace
}  // namespace trombulato
