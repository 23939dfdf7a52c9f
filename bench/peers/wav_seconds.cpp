// wav-seconds FILE: prints the length in seconds of a PCM WAV file, from its fmt and data chunks.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// Built by shifts, so the host's byte order and the pointer's alignment don't matter: 44 AC 00 00
// (hex) gives 44100.
uint32_t Le32(const unsigned char* b) {
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.wav\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  unsigned char riff[12];
  if (!in.read(reinterpret_cast<char*>(riff), 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0) {
    std::fprintf(stderr, "%s: not a WAV file\n", argv[1]);
    return 1;
  }
  uint32_t bytesPerSecond = 0;
  unsigned char head[8];
  while (in.read(reinterpret_cast<char*>(head), 8)) {
    const uint32_t size = Le32(head + 4);
    // A fmt chunk under 16 bytes falls through to the last branch and is skipped like an unknown
    // one.
    if (std::memcmp(head, "fmt ", 4) == 0 && size >= 16) {
      unsigned char fmt[16];
      in.read(reinterpret_cast<char*>(fmt), 16);
      bytesPerSecond = Le32(fmt + 8);
      // 16 bytes of the body are already read, so a size of 18 moves on by 2.
      in.seekg(size - 16 + (size & 1), std::ios::cur);
    } else if (std::memcmp(head, "data", 4) == 0) {
      // Data ahead of any usable fmt has no byte rate to divide by, so it ends in the error below.
      if (bytesPerSecond == 0) break;
      // 441000 bytes at 176400 a second print 2.500.
      std::printf("%.3f\n", static_cast<double>(size) / bytesPerSecond);
      return 0;
    } else {
      in.seekg(size + (size & 1), std::ios::cur);  // chunks are padded to even sizes
    }
  }
  std::fprintf(stderr, "%s: no fmt and data chunks\n", argv[1]);
  return 1;
}
