#pragma once
// DOS services on the host: files on POSIX descriptors (or in memory, registered by name),
// conventional memory from an arena of fixed size, the process environment, child programs that
// die with this one, and exit.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/zeroed_array.h"

namespace trombulato {

class HostDos : public Dos {
 public:
  // What a small program sees free below 640 KB with DOS loaded high.
  static constexpr uint32_t kDefaultArenaBytes = 600 * 1024;
  // Segment of the arena's first paragraph.
  static constexpr uint16_t kFirstSegment = 0x1000;

  // arenaBytes is rounded down to whole paragraphs (at most 0xF000 of them, the segments above
  // kFirstSegment).
  explicit HostDos(uint32_t arenaBytes = kDefaultArenaBytes);
  ~HostDos() override;
  HostDos(const HostDos&) = delete;
  HostDos& operator=(const HostDos&) = delete;

  // A file that Open finds by this exact name before it looks on disk.
  void AddMemoryFile(const std::string& name, std::vector<uint8_t> bytes);
  void RemoveMemoryFile(const std::string& name);
  // Overrides the process environment for GetEnv: a value, or "not set".
  void SetEnv(const std::string& name, const std::string& value);
  void UnsetEnv(const std::string& name);

  // For tests: what is held right now.
  size_t openFiles() const { return files_.size(); }
  size_t blocksHeld() const { return blocks_.size(); }
  uint32_t arenaParagraphs() const { return paragraphs_; }
  uint32_t largestFreeParagraphs() const;

  bool Open(const char* path, uint16_t* handle) override;
  uint16_t Read(uint16_t handle, uint8_t* buffer, uint16_t count) override;
  uint16_t ReadToBlock(uint16_t handle, uint16_t segment, uint32_t offset, uint16_t count) override;
  void Rewind(uint16_t handle) override;
  void Close(uint16_t handle) override;

  bool Allocate(uint16_t paragraphs, uint16_t* segment) override;
  void Free(uint16_t segment) override;
  void CopyFromBlock(uint16_t segment, uint32_t offset, uint8_t* to, uint16_t count) override;
  // The arena's bytes from the segment's first paragraph on, for tests and for host programs that
  // look into a block; null outside the arena.
  uint8_t* Memory(uint16_t segment);

  EnvValue GetEnv(const char* name) override;

  int Execute(const char* path, const char* commandTail) override;
  [[noreturn]] void Terminate(int exitCode) override;

 private:
  // The arena's bytes at segment:0 + offset when all count of them lie in the arena, else null.
  uint8_t* Span(uint16_t segment, uint32_t offset, uint32_t count);

  struct OpenFile {
    int fd = -1;                                   // a disk file
    const std::vector<uint8_t>* memory = nullptr;  // or a memory file
    size_t position = 0;
  };

  uint32_t paragraphs_;
  ZeroedArray<uint8_t> arena_;
  std::map<uint32_t, uint32_t> blocks_;  // first paragraph -> size, in paragraphs
  std::map<std::string, std::vector<uint8_t>> memoryFiles_;
  std::map<std::string, std::optional<std::string>> envOverrides_;
  std::map<uint16_t, OpenFile> files_;
  uint16_t nextHandle_ = 5;  // 0..4 are the standard devices
};

}  // namespace trombulato
