#include "platform/audio/file_sink.h"

#include <sndfile.h>

#include <algorithm>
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
  info.format = (EndsWithFlac(path) ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) {
    error_ = sf_strerror(nullptr);
    return false;
  }
  file_ = file;
  frames_ = 0;
  error_.clear();
  return true;
}

bool FileSink::Write(const int16_t* stereo, size_t frames) {
  if (!file_) return false;
  auto* file = static_cast<SNDFILE*>(file_);
  const sf_count_t written = sf_writef_short(file, stereo, static_cast<sf_count_t>(frames));
  frames_ += static_cast<uint64_t>(std::max<sf_count_t>(written, 0));
  if (written != static_cast<sf_count_t>(frames)) {
    error_ = sf_strerror(file);
    return false;
  }
  return true;
}

void FileSink::Close() {
  if (!file_) return;
  sf_close(static_cast<SNDFILE*>(file_));
  file_ = nullptr;
}

}  // namespace trombulato
