#include "platform/audio/file_sink.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

namespace trombulato {
namespace {

bool EndsWithFlac(const std::string& path) {
  const std::string ending = ".flac";
  if (path.size() < ending.size()) return false;
  return std::equal(ending.begin(), ending.end(), path.end() - ending.size(), [](char a, char b) {
    return a == std::tolower(static_cast<unsigned char>(b));
  });
}

int LibraryFormat(SoundFileFormat format, bool mayPass4Gb) {
  switch (format) {
    case SoundFileFormat::kWav:
      return (mayPass4Gb ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
    case SoundFileFormat::kFlac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case SoundFileFormat::kOggVorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case SoundFileFormat::kOpus: return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    case SoundFileFormat::kMp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    case SoundFileFormat::kAiff: return SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    case SoundFileFormat::kRaw: return SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
  }
  return 0;
}

constexpr unsigned kOpusRates[] = {8000, 12000, 16000, 24000, 48000};
constexpr unsigned kMp3Rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

template <size_t N>
bool Among(const unsigned (&rates)[N], unsigned rate, const char* name, std::string* why) {
  if (std::find(std::begin(rates), std::end(rates), rate) != std::end(rates)) return true;
  std::string list;
  for (size_t i = 0; i < N; ++i) {
    list += std::to_string(rates[i]);
    if (i + 2 < N) list += ", ";
    if (i + 2 == N) list += " or ";
  }
  *why = std::string(name) + " takes " + list + " Hz, not " + std::to_string(rate);
  return false;
}

}  // namespace

bool FormatTakesRate(SoundFileFormat format, unsigned rate, std::string* why) {
  if (format == SoundFileFormat::kOpus) return Among(kOpusRates, rate, "Opus", why);
  if (format == SoundFileFormat::kMp3) return Among(kMp3Rates, rate, "MP3", why);
  return true;
}

// The library reads, seeks and writes through these, on the sink's descriptor; a refusal of the
// system is kept with its errno, which the library's own messages do not always carry.
struct FileSink::Io {
  // Pages and file blocks: every file system's unit for a write past the page cache is at most 4
  // KB.
  static constexpr size_t kDirectUnit = 4096;
  // A disk slower than this per block (1 GB/s) would keep a render waiting: the rest of the file
  // goes through the page cache, which does not wait for it.
  static constexpr std::chrono::nanoseconds kSlowBlock{1000000 * 4 * kBlockFrames / (1 << 20)};

  // A whole number of units from the sink's own buffer, at a unit's boundary in the file, past the
  // page cache: the bytes written (0 when it was not tried or refused, and the sink does not try
  // again after a refusal).
  static ssize_t WriteDirect(FileSink& sink, const uint8_t* bytes, size_t count) {
    if (!sink.direct_ || count % kDirectUnit != 0 ||
        reinterpret_cast<uintptr_t>(bytes) % kDirectUnit != 0) {
      return 0;
    }
    const off_t at = lseek(sink.fd_, 0, SEEK_CUR);
    const int flags = fcntl(sink.fd_, F_GETFL);
    if (at < 0 || at % off_t{kDirectUnit} != 0 || flags < 0) return 0;
    if (fcntl(sink.fd_, F_SETFL, flags | O_DIRECT) != 0) {
      sink.direct_ = false;  // not on this file system
      return 0;
    }
    const auto began = std::chrono::steady_clock::now();
    const ssize_t put = write(sink.fd_, bytes, count);
    const auto took = std::chrono::steady_clock::now() - began;
    fcntl(sink.fd_, F_SETFL, flags);
    // Refused (a stricter alignment, say) or cut short: from here on as any other write, which
    // reports a real failure.
    if (put != static_cast<ssize_t>(count) || took > kSlowBlock) sink.direct_ = false;
    return put < 0 ? 0 : put;
  }

  static FileSink& Of(void* self) { return *static_cast<FileSink*>(self); }
  static sf_count_t Length(void* self) {
    struct stat status {};
    return fstat(Of(self).fd_, &status) == 0 ? status.st_size : -1;
  }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    const off_t at = lseek(Of(self).fd_, offset, whence);
    if (at < 0 && Of(self).systemError_ == 0) Of(self).systemError_ = errno;
    return at;
  }
  static sf_count_t Read(void* to, sf_count_t count, void* self) {
    const ssize_t got = read(Of(self).fd_, to, static_cast<size_t>(count));
    return got < 0 ? 0 : got;
  }
  static sf_count_t Write(const void* from, sf_count_t count, void* self) {
    FileSink& sink = Of(self);
    const auto* bytes = static_cast<const uint8_t*>(from);
    if (const ssize_t put = WriteDirect(sink, bytes, static_cast<size_t>(count)); put > 0) {
      if (put == count) return count;
      bytes += put;  // the rest as any other write
      count -= put;
    }
    sf_count_t done = 0;
    while (done < count) {
      const ssize_t put = write(sink.fd_, bytes + done, static_cast<size_t>(count - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        if (sink.systemError_ == 0) sink.systemError_ = put < 0 ? errno : ENOSPC;
        break;
      }
      done += put;
    }
    return done;
  }
  static sf_count_t Tell(void* self) { return lseek(Of(self).fd_, 0, SEEK_CUR); }
};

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

std::string FileSink::Reason(void* file) const {
  if (systemError_ != 0) return std::strerror(systemError_);
  return sf_strerror(static_cast<SNDFILE*>(file));
}

bool FileSink::Open(const std::string& path, unsigned rate) {
  return Open(path, rate, EndsWithFlac(path) ? SoundFileFormat::kFlac : SoundFileFormat::kWav,
              false);
}

namespace {

void ApplyExtras(SNDFILE* file, SoundFileFormat format, const SoundFileExtras& extras) {
  if (format == SoundFileFormat::kRaw) return;
  // A format without a place for one of them refuses it, and the file goes on without it.
  if (!extras.title.empty()) sf_set_string(file, SF_STR_TITLE, extras.title.c_str());
  if (!extras.comment.empty()) sf_set_string(file, SF_STR_COMMENT, extras.comment.c_str());
  if (!extras.software.empty()) sf_set_string(file, SF_STR_SOFTWARE, extras.software.c_str());
  if (extras.compression >= 0) {
    double level = std::min(extras.compression, 1.0);
    sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
  }
}

}  // namespace

bool FileSink::Open(const std::string& path, unsigned rate, SoundFileFormat format, bool mayPass4Gb,
                    const SoundFileExtras& extras) {
  Close();
  systemError_ = 0;
  reserved_ = 0;
  offset_ = 0;
  direct_ = false;  // the header goes through the page cache
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error_ = std::strerror(errno);
    return false;
  }
  struct stat status {};
  regular_ = fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 2;
  info.format = LibraryFormat(format, mayPass4Gb);
  SF_VIRTUAL_IO io{&Io::Length, &Io::Seek, &Io::Read, &Io::Write, &Io::Tell};
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, this);
  if (file && mayPass4Gb && format == SoundFileFormat::kWav) {
    sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  }
  if (!file) {
    error_ = Reason(nullptr);
    CloseDescriptor();
    return false;
  }
  file_ = file;
  ApplyExtras(file, format, extras);
  // A WAV's header with what it holds now, so that the samples' start is known.
  if (format == SoundFileFormat::kWav) sf_command(file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
  // The samples are the frames' own bytes on a little-endian machine: they go to the file as they
  // stand, in one write, with no pass through the library's conversion buffer.
  raw_ = (format == SoundFileFormat::kWav || format == SoundFileFormat::kRaw) &&
         std::endian::native == std::endian::little;
  // The header is written: the samples start here.
  const off_t dataStart = lseek(fd_, 0, SEEK_CUR);
  constexpr off_t kBlockBytes = 4 * kBlockFrames;
  toBoundary_ = kBlockFrames;
  if (raw_ && dataStart > 0 && dataStart % 4 == 0) {
    toBoundary_ = static_cast<size_t>(kBlockBytes - dataStart % kBlockBytes) / 4;
  }
  frames_ = 0;
  failed_ = false;
  error_.clear();
  gathered_ = 0;
  if (!block_) {
    block_.reset(static_cast<int16_t*>(
        ::operator new (2 * kBlockFrames * sizeof(int16_t), std::align_val_t{Io::kDirectUnit})));
  }
  direct_ = wantDirect_ && raw_ && regular_;
  return true;
}

bool FileSink::Put(const int16_t* stereo, size_t frames) {
  auto* file = static_cast<SNDFILE*>(file_);
  sf_count_t written;
  if (raw_) {
    Reserve(4 * frames);
    const sf_count_t bytes = sf_write_raw(file, stereo, static_cast<sf_count_t>(4 * frames));
    written = bytes < 0 ? bytes : bytes / 4;
  } else {
    written = sf_writef_short(file, stereo, static_cast<sf_count_t>(frames));
  }
  if (written == static_cast<sf_count_t>(frames) && systemError_ == 0) return true;
  // The frames after the last one written are lost.
  frames_ -= frames - static_cast<uint64_t>(std::clamp<sf_count_t>(written, 0, frames));
  error_ = Reason(file);
  failed_ = true;
  return false;
}

void FileSink::PageFree::operator()(int16_t* p) const {
  ::operator delete (p, std::align_val_t{Io::kDirectUnit});
}

void FileSink::Gather(const int16_t* stereo, size_t frames) {
  std::memcpy(block_.get() + 2 * gathered_, stereo, 4 * frames);
  gathered_ += frames;
}

bool FileSink::Flush() {
  if (gathered_ == 0) return true;
  const bool ok = Put(block_.get(), gathered_);
  gathered_ = 0;
  return ok;
}

// The frames' bytes go to the file in writes that end at the block boundaries of the file: those
// before the next boundary gathered (or written as they stand when they reach it by themselves).
bool FileSink::WriteAligned(const int16_t* stereo, size_t frames) {
  while (frames > 0) {
    const size_t room = toBoundary_ - gathered_;
    // (Not past the page cache: the frames are not on whole pages.)
    if (gathered_ == 0 && frames >= room && !direct_) {
      if (!Put(stereo, room)) {
        frames_ -= frames - room;  // and those that did not come to a write
        return false;
      }
    } else {
      const size_t take = std::min(room, frames);
      Gather(stereo, take);
      if (take == room && !Flush()) {
        frames_ -= frames - take;
        return false;
      }
      if (take < room) return true;
    }
    stereo += 2 * room;
    frames -= room;
    toBoundary_ = kBlockFrames;
  }
  return true;
}

bool FileSink::Write(const int16_t* stereo, size_t frames) {
  if (!file_ || failed_) return false;
  frames_ += frames;
  if (raw_) return WriteAligned(stereo, frames);
  if (gathered_ + frames < kBlockFrames) {
    Gather(stereo, frames);
    return true;
  }
  // A block is full: what is gathered goes first, then a large input as it stands.
  if (!Flush()) {
    frames_ -= frames;
    return false;
  }
  if (frames >= kBlockFrames) return Put(stereo, frames);
  Gather(stereo, frames);
  return true;
}

bool FileSink::Close() {
  if (!file_) return !failed_;
  const bool flushed = !failed_ && Flush();
  auto* file = static_cast<SNDFILE*>(file_);
  const int closed = sf_close(file);
  file_ = nullptr;
  CloseDescriptor();
  if (flushed && (closed != 0 || systemError_ != 0)) {
    error_ = systemError_ != 0 ? std::strerror(systemError_) : sf_error_number(closed);
    failed_ = true;
  }
  return !failed_;
}

}  // namespace trombulato
