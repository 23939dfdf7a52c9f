#pragma once
// Where the rendered sound goes: a sound file through the file sink, or a stream on the tool's
// output: raw 16-bit stereo little-endian samples, a WAV whose header leaves its length open,
// or FLAC, Ogg Vorbis, Opus or MP3, which the sound-file library writes as a stream. A file that
// is not complete at the end (a write failed) is removed; one ended early by a signal is closed
// with what it holds. A stream whose reader goes away (`| head`) ends there, which is no failure.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/audio/file_sink.h"

namespace trombulato::render {

// Whether the format can be written as a stream (AIFF cannot: its header needs the length).
bool FormatStreams(SoundFileFormat format);

class SoundOutput {
 public:
  SoundOutput() = default;
  ~SoundOutput();
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  // `path` "-": the stream on `stream`. False with error() set when it cannot be begun.
  bool Open(const std::string& path, unsigned rate, SoundFileFormat format, bool mayPass4Gb,
            std::FILE* stream, const SoundFileExtras& extras);
  bool Write(const int16_t* stereo, size_t frames);
  // Completes the file or the stream; false when the last writes failed.
  bool Close();
  // Removes the file when it is a regular one (after a failure).
  void Remove();

  const std::string& error() const { return error_; }
  uint64_t framesWritten() const { return frames_; }
  // The stream's reader closed it: what it read is all it wanted.
  bool readerGone() const { return readerGone_; }

 private:
  bool PutBytes(const void* bytes, size_t count);
  void Failed(int systemError);

  FileSink file_;
  std::string path_;
  std::FILE* stream_ = nullptr;  // the bytes go here as they are (raw samples, WAV)
  void* encoder_ = nullptr;      // or through the library's stream (its handle)
  std::string error_;
  uint64_t frames_ = 0;
  bool readerGone_ = false;
};

}  // namespace trombulato::render
