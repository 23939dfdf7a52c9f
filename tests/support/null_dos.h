#pragma once
// DOS doubles for tests that drive the engine without the loader: one that offers nothing, and
// one whose only memory is a single block at a fixed segment (where a test writes its patterns).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace trombulato::fakes {

// No files, no memory, no environment and no programs: every call fails or gives nothing.
class NullDos : public Dos {
 public:
  bool Open(const char*, uint16_t*) override { return false; }
  uint16_t Read(uint16_t, uint8_t*, uint16_t) override { return 0; }
  uint16_t ReadToBlock(uint16_t, uint16_t, uint32_t, uint16_t) override { return 0; }
  void Rewind(uint16_t) override {}
  void Close(uint16_t) override {}
  bool Allocate(uint16_t, uint16_t*) override { return false; }
  void Free(uint16_t) override {}
  void CopyFromBlock(uint16_t, uint32_t, uint8_t* to, uint16_t count) override {
    std::memset(to, 0, count);
  }
  EnvValue GetEnv(const char*) override { return {}; }
  int Execute(const char*, const char*) override { return -1; }
  [[noreturn]] void Terminate(int) override { std::abort(); }
};

// Memory only at kSegment: the bytes of `block`, exactly as many as the test gives it, so that a
// read past them shows under AddressSanitizer. Any other segment has no memory.
class OneBlockDos : public NullDos {
 public:
  static constexpr uint16_t kSegment = 0x2000;
  OneBlockDos() = default;
  explicit OneBlockDos(size_t bytes) : block(bytes) {}

  // A copy beyond the block's bytes reads past the vector's end, where AddressSanitizer sees it.
  void CopyFromBlock(uint16_t segment, uint32_t offset, uint8_t* to, uint16_t count) override {
    if (segment != kSegment) return NullDos::CopyFromBlock(segment, offset, to, count);
    std::memcpy(to, block.data() + offset, count);
  }
  uint8_t* Memory(uint16_t segment) { return segment == kSegment ? block.data() : nullptr; }

  std::vector<uint8_t> block;
};

}  // namespace trombulato::fakes
