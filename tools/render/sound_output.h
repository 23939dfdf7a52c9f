#pragma once
// Where the rendered sound goes: a sound file through the file sink, or raw 16-bit stereo
// little-endian samples on the tool's output stream. A file that is not complete at the end (a write
// failed) is removed; one ended early by a signal is closed with what it holds.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/audio/file_sink.h"

namespace trombulato::render {

class SoundOutput {
 public:
  // `path` "-": raw samples on `raw`. False with error() set when the file cannot be created.
  bool Open(const std::string& path, unsigned rate, SoundFileFormat format, bool mayPass4Gb,
            std::FILE* raw);
  bool Write(const int16_t* stereo, size_t frames);
  // Completes the file; false when the last writes failed.
  bool Close();
  // Removes the file when it is a regular one (after a failure).
  void Remove();

  const std::string& error() const { return error_; }
  uint64_t framesWritten() const { return frames_; }

 private:
  FileSink file_;
  std::string path_;
  std::FILE* raw_ = nullptr;
  std::string error_;
  uint64_t frames_ = 0;
};

}  // namespace trombulato::render
