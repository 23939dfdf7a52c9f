#include "platform/audio/file_sink.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstring>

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

// The file's blocks are reserved some megabytes ahead of the writes: the file system then takes
// each write into blocks it has already found, which costs the kernel markedly less than finding
// them write by write. The reserve lies past the end of the file and does not change its size;
// a file system that cannot reserve is simply written as it comes.
void FileSink::Reserve(uint64_t bytes) {
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
  constexpr uint64_t kReserveStep = uint64_t{8} << 20;
  constexpr uint64_t kHeaderRoom = 4096;  // the header lies before the samples
  if (fd_ < 0 || offset_ + bytes + kHeaderRoom <= reserved_) {
    offset_ += bytes;
    return;
  }
  const uint64_t step = std::max(kReserveStep, bytes + kHeaderRoom);
  if (fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reserved_),
                static_cast<off_t>(step)) == 0) {
    reserved_ += step;
  } else {
    reserved_ = UINT64_MAX;  // not here: no more tries
  }
#endif
  offset_ += bytes;
}

// What is reserved past the file's end is given back with the descriptor.
void FileSink::CloseDescriptor() {
  if (fd_ < 0) return;
  struct stat status {};
  if (reserved_ != 0 && reserved_ != UINT64_MAX && fstat(fd_, &status) == 0 &&
      S_ISREG(status.st_mode)) {
    (void)ftruncate(fd_, status.st_size);
  }
  close(fd_);
  fd_ = -1;
}

bool FileSink::Open(const std::string& path, unsigned rate) {
  Close();
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 2;
  const bool flac = EndsWithFlac(path);
  info.format = (flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
  SNDFILE* file = nullptr;
  if (flac) {
    file = sf_open(path.c_str(), SFM_WRITE, &info);
  } else {
    // A WAV goes through a descriptor of our own, so that its space can be reserved ahead.
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ >= 0) file = sf_open_fd(fd_, SFM_WRITE, &info, SF_FALSE);
  }
  if (!file) {
    error_ = fd_ < 0 && !flac ? std::strerror(errno) : sf_strerror(nullptr);
    CloseDescriptor();
    return false;
  }
  reserved_ = 0;
  offset_ = 0;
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
    Reserve(4 * frames);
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
  CloseDescriptor();
  if (flushed && closed != 0) {
    error_ = sf_error_number(closed);
    failed_ = true;
  }
  return !failed_;
}

}  // namespace trombulato
