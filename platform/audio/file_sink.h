#pragma once
// Writes 16-bit stereo frames to a sound file: FLAC when the name ends in ".flac" (any case),
// WAV otherwise.

#include <cstddef>
#include <cstdint>
#include <string>

namespace trombulato {

class FileSink {
 public:
  FileSink() = default;
  ~FileSink();
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  // Creates (or replaces) the file. Returns false and leaves error() set when it cannot.
  bool Open(const std::string& path, unsigned rate);
  bool Write(const int16_t* stereo, size_t frames);
  void Close();  // completes the file's header; also done by the destructor

  bool isOpen() const { return file_ != nullptr; }
  const std::string& error() const { return error_; }
  uint64_t framesWritten() const { return frames_; }

 private:
  void* file_ = nullptr;  // the library's handle
  std::string error_;
  uint64_t frames_ = 0;
};

}  // namespace trombulato
