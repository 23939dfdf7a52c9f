#pragma once
// The DOS services the launcher, the control interface and the loader call.

#include <cstdint>
#include <string>

namespace trombulato {

class Dos {
 public:
  virtual ~Dos() = default;

  // Files. Open is read-only; it returns false when the file cannot be opened.
  virtual bool Open(const char* path, uint16_t* handle) = 0;
  // Reads up to count bytes from the current position; returns the bytes read (0 at the end or
  // on an error).
  virtual uint16_t Read(uint16_t handle, uint8_t* buffer, uint16_t count) = 0;
  virtual void Rewind(uint16_t handle) = 0;
  virtual void Close(uint16_t handle) = 0;

  // Conventional memory, in 16-byte paragraphs. A block's successive 64 KB pieces start 4096
  // paragraphs apart, and its bytes are contiguous from Memory(segment) on.
  virtual bool Allocate(uint16_t paragraphs, uint16_t* segment) = 0;
  virtual void Free(uint16_t segment) = 0;
  virtual uint8_t* Memory(uint16_t segment) = 0;

  // The value of an environment variable cut to 255 characters, or "" when it is not set.
  virtual std::string GetEnv(const char* name) = 0;

  // Runs a program from the current directory with a command tail and the program's own
  // environment, and waits for its end. Returns its exit code, or -1 when it could not start.
  virtual int Execute(const char* path, const char* commandTail) = 0;
  [[noreturn]] virtual void Terminate(int exitCode) = 0;
};

}  // namespace trombulato
