#pragma once
// DOS itself, through INT 21h: files, memory blocks, the environment, the child program and the
// end of the program.

#include "platform/dos.h"

namespace trombulato {

class RealDos : public Dos {
 public:
  bool Open(const char* path, uint16_t* handle) override;
  uint16_t Read(uint16_t handle, uint8_t* buffer, uint16_t count) override;
  uint16_t ReadToBlock(uint16_t handle, uint16_t segment, uint32_t offset, uint16_t count) override;
  void Rewind(uint16_t handle) override;
  void Close(uint16_t handle) override;

  bool Allocate(uint16_t paragraphs, uint16_t* segment) override;
  void Free(uint16_t segment) override;
  void CopyFromBlock(uint16_t segment, uint32_t offset, uint8_t* to, uint16_t count) override;

  EnvValue GetEnv(const char* name) override;

  int Execute(const char* path, const char* commandTail) override;
  [[noreturn]] void Terminate(int exitCode) override;
};

}  // namespace trombulato
