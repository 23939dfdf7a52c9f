#pragma once
// DOS for the control interface's and the launcher's tests: files and environment in memory, a
// conventional-memory arena, a scripted child program, and a log of the calls that show which
// engine routine ran (a file opened by the loader, a block given back).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos.h"

namespace trombulato::fakes {

class MemoryDos : public Dos {
 public:
  static constexpr uint16_t kFirstSegment = 0x1000;
  static constexpr uint32_t kArenaParagraphs = 0x9000;  // 576 KB

  MemoryDos() : arena_(kArenaParagraphs * 16) {}

  std::map<std::string, std::vector<uint8_t>> files;
  std::map<std::string, std::string> environment;
  // The child: called by Execute when the program file exists; returns its exit code.
  std::function<int(const std::string& path, const std::string& tail)> child;
  // Called before each successful Open (tests look at the screen while the module loads).
  std::function<void(const std::string& path)> onOpen;

  // "open <path>", "open failed <path>", "close", "free <segment>" for blocks given back outside
  // a load (a load's own scratch block is given back while its file is open), "exec <path>".
  std::vector<std::string> log;
  std::function<void(const std::string& entry)> onLog;  // sees each entry as it is made
  bool fileOpen() const { return open_.count != 0; }
  size_t blocksHeld() const { return blocks_.size(); }

  bool Open(const char* path, uint16_t* handle) override {
    const auto it = files.find(path);
    if (it == files.end()) {
      Note(std::string("open failed ") + path);
      return false;
    }
    if (onOpen) onOpen(path);
    Note(std::string("open ") + path);
    open_ = {&it->second, 0, 1};
    *handle = 5;
    return true;
  }
  uint16_t Read(uint16_t, uint8_t* buffer, uint16_t count) override {
    if (open_.count == 0) return 0;
    const size_t left = open_.data->size() - open_.position;
    const size_t n = count < left ? count : left;
    std::memcpy(buffer, open_.data->data() + open_.position, n);
    open_.position += n;
    return static_cast<uint16_t>(n);
  }
  uint16_t ReadToBlock(uint16_t handle, uint16_t segment, uint32_t offset,
                       uint16_t count) override {
    return Read(handle, Memory(segment) + offset, count);
  }
  void Rewind(uint16_t) override { open_.position = 0; }
  void Close(uint16_t) override {
    open_.count = 0;
    Note("close");
  }

  // First fit over the arena.
  bool Allocate(uint16_t paragraphs, uint16_t* segment) override {
    uint32_t start = 0;
    for (const auto& [s, size] : blocks_) {
      if (s - start >= paragraphs) break;
      start = s + size;
    }
    if (start + paragraphs > kArenaParagraphs) return false;
    blocks_[start] = paragraphs;
    *segment = static_cast<uint16_t>(kFirstSegment + start);
    return true;
  }
  void Free(uint16_t segment) override {
    blocks_.erase(segment - kFirstSegment);
    if (!fileOpen()) Note("free " + std::to_string(segment));
  }
  void CopyFromBlock(uint16_t segment, uint32_t offset, uint8_t* to, uint16_t count) override {
    std::memcpy(to, Memory(segment) + offset, count);
  }
  uint8_t* Memory(uint16_t segment) {
    return arena_.data() + (uint32_t{segment} - kFirstSegment) * 16;
  }

  EnvValue GetEnv(const char* name) override {
    const auto it = environment.find(name);
    return it == environment.end() ? EnvValue{} : EnvValue::From(it->second);
  }

  int Execute(const char* path, const char* tail) override {
    Note(std::string("exec ") + path);
    if (files.count(path) == 0 || !child) return -1;
    return child(path, tail);
  }
  [[noreturn]] void Terminate(int) override { std::abort(); }

 private:
  void Note(std::string entry) {
    if (onLog) onLog(entry);
    log.push_back(std::move(entry));
  }

  struct OpenFile {
    const std::vector<uint8_t>* data = nullptr;
    size_t position = 0;
    int count = 0;
  };
  std::vector<uint8_t> arena_;
  std::map<uint32_t, uint32_t> blocks_;  // start paragraph -> size
  OpenFile open_;
};

// A four-channel module in the 31-sample layout: one looped sample of 32 bytes, one pattern with
// a note on channel 0 in row 0.
inline std::vector<uint8_t> TinyModule() {
  std::vector<uint8_t> m(1084 + 1024 + 32, 0);
  m[42] = 0;  // sample 1: 16 words
  m[43] = 16;
  m[45] = 64;  // volume
  m[49] = 16;  // loop length 16 words from 0
  m[950] = 1;  // song length; order 0 is pattern 0
  std::memcpy(&m[1080], "M.K.", 4);
  m[1084] = 0x01;  // sample 1, period 428 (0x1AC)
  m[1085] = 0xAC;
  m[1086] = 0x10;
  for (int i = 0; i < 32; ++i) m[1084 + 1024 + i] = static_cast<uint8_t>(i < 16 ? 0x60 : 0xA0);
  return m;
}

}  // namespace trombulato::fakes
