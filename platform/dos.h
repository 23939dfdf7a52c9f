#pragma once
// The DOS services the launcher, the control interface and the loader call.
//
// A real-mode program sees only its own 64 KB through its data segment; the memory blocks DOS
// hands out lie elsewhere in conventional memory. So a block is never reached through a pointer:
// files are read into it, and bytes copied out of it, by segment and byte offset.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace trombulato {

constexpr size_t kEnvValueCapacity = 255;

// The value of an environment variable: up to 255 characters.
struct EnvValue {
  uint8_t length = 0;
  char chars[kEnvValueCapacity] = {};

  std::string_view view() const { return {chars, length}; }
  // The first 255 characters of text.
  static EnvValue From(std::string_view text) {
    EnvValue v;
    v.length =
        static_cast<uint8_t>(text.size() < kEnvValueCapacity ? text.size() : kEnvValueCapacity);
    for (size_t i = 0; i < v.length; ++i) v.chars[i] = text[i];
    return v;
  }
};

class Dos {
 public:
  virtual ~Dos() = default;

  // Files. Open is read-only; it returns false when the file cannot be opened.
  virtual bool Open(const char* path, uint16_t* handle) = 0;
  // Reads up to count bytes from the current position into the program's own memory; returns
  // the bytes read (0 at the end or on an error).
  virtual uint16_t Read(uint16_t handle, uint8_t* buffer, uint16_t count) = 0;
  // The same into a memory block, from `offset` bytes after the block's start on. The bytes must
  // lie within one 64 KB piece of the block counted from that offset's paragraph.
  virtual uint16_t ReadToBlock(uint16_t handle, uint16_t segment, uint32_t offset,
                               uint16_t count) = 0;
  virtual void Rewind(uint16_t handle) = 0;
  virtual void Close(uint16_t handle) = 0;

  // Conventional memory, in 16-byte paragraphs. A block's successive 64 KB pieces start 4096
  // paragraphs apart; its bytes are contiguous, `offset` counting from its first paragraph.
  virtual bool Allocate(uint16_t paragraphs, uint16_t* segment) = 0;
  virtual void Free(uint16_t segment) = 0;
  // Copies count bytes from the block at `offset` into the program's own memory.
  virtual void CopyFromBlock(uint16_t segment, uint32_t offset, uint8_t* to, uint16_t count) = 0;

  // The value of an environment variable cut to 255 characters, empty when it is not set.
  virtual EnvValue GetEnv(const char* name) = 0;

  // Runs a program from the current directory with a command tail and the program's own
  // environment, and waits for its end. Returns its exit code, or -1 when it could not start.
  virtual int Execute(const char* path, const char* commandTail) = 0;
  [[noreturn]] virtual void Terminate(int exitCode) = 0;
};

}  // namespace trombulato
