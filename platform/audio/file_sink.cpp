#include "platform/audio/file_sink.h"

#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <cctype>

namespace trombulato {
namespace {

bool EndsWithFlac(const std::string& path) {
  const std::string ending = ".flac";
  if (path.size() < ending.size()) return false;
  return std::equal(ending.begin(), ending.end(), path.end() - ending.size(), [](char a, char b) {
    return a == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

FileSink::~FileSink() {
  Close();
}

bool FileSink::Open(const std::string& path, unsigned rate) {
  Close();
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 2;
  const bool flac = EndsWithFlac(path);
  info.format = (flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) {
    error_ = sf_strerror(nullptr);
    return false;
  }
  file_ = file;
  raw_ = !flac && std::endian::native == std::endian::little;
  frames_ = 0;
  failed_ = false;
  error_.clear();
  block_.clear();
  block_.reserve(2 * kBlockFrames);
  return true;
}

bool FileSink::Put(const int16_t* stereo, size_t frames) {
  auto* file = static_cast<SNDFILE*>(file_);
  sf_count_t written;
  if (raw_) {
    // A WAV's samples are the frames' own bytes on a little-endian machine: they go to the file
    // as they stand, in one write, with no pass through the library's conversion buffer.
    const sf_count_t bytes = sf_write_raw(file, stereo, static_cast<sf_count_t>(4 * frames));
    written = bytes < 0 ? bytes : bytes / 4;
  } else {
    written = sf_writef_short(file, stereo, static_cast<sf_count_t>(frames));
  }
  if (written == static_cast<sf_count_t>(frames)) return true;
  // The frames after the last one written are lost.
  frames_ -= frames - static_cast<uint64_t>(std::max<sf_count_t>(written, 0));
  error_ = sf_strerror(file);
  failed_ = true;
  return false;
}

bool FileSink::Flush() {
  if (block_.empty()) return true;
  const bool ok = Put(block_.data(), block_.size() / 2);
  block_.clear();
  return ok;
}

bool FileSink::Write(const int16_t* stereo, size_t frames) {
  if (!file_ || failed_) return false;
  frames_ += frames;
  if (block_.size() / 2 + frames < kBlockFrames) {
    block_.insert(block_.end(), stereo, stereo + 2 * frames);
    return true;
  }
  // A block is full: what is gathered goes first, then a large input as it stands.
  if (!Flush()) {
    frames_ -= frames;
    return false;
  }
  if (frames >= kBlockFrames) return Put(stereo, frames);
  block_.insert(block_.end(), stereo, stereo + 2 * frames);
  return true;
}

bool FileSink::Close() {
  if (!file_) return !failed_;
  const bool flushed = !failed_ && Flush();
  auto* file = static_cast<SNDFILE*>(file_);
  const int closed = sf_close(file);
  file_ = nullptr;
  if (flushed && closed != 0) {
    error_ = sf_error_number(closed);
    failed_ = true;
  }
  return !failed_;
}

}  // namespace trombulato
