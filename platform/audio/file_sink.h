#pragma once
// Writes 16-bit stereo frames to a sound file: FLAC when the name ends in ".flac" (any case),
// WAV otherwise. Frames are gathered and written in large blocks (several seconds of 48 kHz sound)
// rather than one small write per call; a write that fails is reported by the Write that flushes
// the block, or by Close.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
  // Writes what is gathered and completes the file's header (also done by the destructor). False,
  // with error() set, when anything of it could not be written.
  bool Close();

  bool isOpen() const { return file_ != nullptr; }
  const std::string& error() const { return error_; }
  uint64_t framesWritten() const { return frames_; }  // taken and not lost to a failed write

  // A megabyte: the kernel takes large writes into the page cache at a much lower cost per byte.
  static constexpr size_t kBlockFrames = 262144;

 private:
  bool Flush();
  bool Put(const int16_t* stereo, size_t frames);
  void Reserve(uint64_t bytes);
  void CloseDescriptor();

  void* file_ = nullptr;  // the library's handle
  std::string error_;
  uint64_t frames_ = 0;
  bool failed_ = false;
  bool raw_ = false;            // the frames' bytes go to the file as they stand
  int fd_ = -1;                 // a WAV's descriptor (FLAC files are opened by the library)
  uint64_t reserved_ = 0;       // bytes of the file's blocks reserved from its start
  uint64_t offset_ = 0;         // sample bytes written
  std::vector<int16_t> block_;  // frames gathered for the next write
};

}  // namespace trombulato
