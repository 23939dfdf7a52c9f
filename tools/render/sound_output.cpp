/*
 * Sends 16-bit stereo frames down one of three paths, chosen once in Open and then recognised by
 * which member is set. A non-null encoder_ means the library encodes onto the stream's descriptor,
 * a non-null stream_ means bytes go out through stdio, and with both null the file sink has the
 * sound. Write and Close test in that order, so Open must succeed before either is called. Stream
 * failures pass through Failed, which also notes a reader that has gone, while the file sink and a
 * refused encoder supply their own error text.
 */
#include "tools/render/sound_output.h"

#include <sndfile.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include "tools/common/output_file.h"

namespace trombulato::render {
namespace {

// Shifting makes the result independent of the host's byte order: 44100 (0xAC44) in 4 bytes
// becomes 44 AC 00 00.
void PutLittle(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutId(std::vector<uint8_t>& out, const char* id) {
  out.insert(out.end(), id, id + 4);
}

// The header of a WAV on a stream: its lengths are not known, and are given as the largest (the
// reader reads to the end). The texts go into an INFO list before the samples.
std::vector<uint8_t> StreamWavHeader(unsigned rate, const SoundFileExtras& extras) {
  constexpr uint32_t kOpen = 0xFFFFFFFF;
  std::vector<uint8_t> info;
  for (const auto& [id, text] :
       {std::pair{"INAM", &extras.title}, std::pair{"ICMT", &extras.comment},
        std::pair{"ISFT", &extras.software}}) {
    if (text->empty()) continue;
    // The size counts the closing zero but not the pad byte that keeps chunks on even offsets:
    // "Abcd" gives size 5 and takes 6 bytes.
    const uint32_t size = static_cast<uint32_t>(text->size() + 1);
    PutId(info, id);
    PutLittle(info, size, 4);
    info.insert(info.end(), text->begin(), text->end());
    info.push_back(0);
    if (size % 2 != 0) info.push_back(0);
  }
  std::vector<uint8_t> h;
  PutId(h, "RIFF");
  PutLittle(h, kOpen, 4);
  PutId(h, "WAVE");
  PutId(h, "fmt ");
  PutLittle(h, 16, 4);
  PutLittle(h, 1, 2);  // PCM
  PutLittle(h, 2, 2);  // stereo
  PutLittle(h, rate, 4);
  // Bytes per second, at 4 bytes a frame (two channels of 16 bits): 44100 Hz gives 176400.
  PutLittle(h, rate * 4, 4);
  PutLittle(h, 4, 2);
  PutLittle(h, 16, 2);
  if (!info.empty()) {
    PutId(h, "LIST");
    // The 4 extra bytes are the "INFO" id, which counts as part of the list's content.
    PutLittle(h, static_cast<uint32_t>(info.size() + 4), 4);
    PutId(h, "INFO");
    h.insert(h.end(), info.begin(), info.end());
  }
  PutId(h, "data");
  PutLittle(h, kOpen, 4);
  return h;
}

// Raw and WAV don't reach this from Open, which returns earlier for both.
int LibraryStreamFormat(SoundFileFormat format) {
  switch (format) {
    case SoundFileFormat::kFlac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case SoundFileFormat::kOggVorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case SoundFileFormat::kOpus: return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    case SoundFileFormat::kMp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    default: return 0;
  }
}

}  // namespace

bool FormatStreams(SoundFileFormat format) {
  return format != SoundFileFormat::kAiff;
}

SoundOutput::~SoundOutput() {
  if (encoder_ != nullptr) sf_close(static_cast<SNDFILE*>(encoder_));
}

// The first message is kept, so a later failure while closing can't hide the cause. A zero errno,
// left by a failure that was not a system call's, is reported as EIO.
void SoundOutput::Failed(int systemError) {
  if (systemError == EPIPE) readerGone_ = true;
  if (error_.empty()) error_ = std::strerror(systemError != 0 ? systemError : EIO);
}

bool SoundOutput::Open(const std::string& path, unsigned rate, SoundFileFormat format,
                       bool mayPass4Gb, std::FILE* stream, const SoundFileExtras& extras) {
  path_ = path;
  if (path != "-") {
    // Written in one go and seldom read back at once: past the page cache where the disk keeps up.
    file_.SetDirect(true);
    if (!file_.Open(path, rate, format, mayPass4Gb, extras)) {
      error_ = file_.error();
      return false;
    }
    return true;
  }
  if (format == SoundFileFormat::kRaw) {
    stream_ = stream;
    return true;
  }
  if (format == SoundFileFormat::kWav) {
    stream_ = stream;
    const std::vector<uint8_t> header = StreamWavHeader(rate, extras);
    return PutBytes(header.data(), header.size());
  }
  // The library writes to the stream's descriptor: what the stream holds goes first.
  if (std::fflush(stream) != 0) {
    Failed(errno);
    return false;
  }
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 2;
  info.format = LibraryStreamFormat(format);
  // SF_FALSE leaves the descriptor open after sf_close, since the stream belongs to the caller.
  SNDFILE* encoder = sf_open_fd(fileno(stream), SFM_WRITE, &info, SF_FALSE);
  if (encoder == nullptr) {
    error_ = sf_strerror(nullptr);
    return false;
  }
  // Texts and compression level are set before any frame is written, while the encoder can still
  // take them into its headers.
  if (!extras.title.empty()) sf_set_string(encoder, SF_STR_TITLE, extras.title.c_str());
  if (!extras.comment.empty()) sf_set_string(encoder, SF_STR_COMMENT, extras.comment.c_str());
  if (!extras.software.empty()) sf_set_string(encoder, SF_STR_SOFTWARE, extras.software.c_str());
  if (extras.compression >= 0) {
    double level = extras.compression;
    sf_command(encoder, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
  }
  encoder_ = encoder;
  return true;
}

bool SoundOutput::PutBytes(const void* bytes, size_t count) {
  if (std::fwrite(bytes, 1, count, stream_) != count) {
    Failed(errno);
    return false;
  }
  return true;
}

bool SoundOutput::Write(const int16_t* stereo, size_t frames) {
  if (frames == 0) return true;
  if (encoder_ != nullptr) {
    // Cleared so that a stale value, EPIPE above all, isn't taken for this write's error.
    errno = 0;
    const sf_count_t put =
        sf_writef_short(static_cast<SNDFILE*>(encoder_), stereo, static_cast<sf_count_t>(frames));
    if (put != static_cast<sf_count_t>(frames)) {
      Failed(errno);
      return false;
    }
    frames_ += frames;
    return true;
  }
  // With the encoder ruled out above, no stream means the file sink.
  if (stream_ == nullptr) {
    if (!file_.Write(stereo, frames)) {
      error_ = file_.error();
      return false;
    }
    frames_ += frames;
    return true;
  }
  // Little-endian whatever the host's order: on a little-endian host the frames' own bytes.
  if constexpr (std::endian::native == std::endian::little) {
    if (!PutBytes(stereo, 4 * frames)) return false;
    frames_ += frames;
    return true;
  }
  // Sample -2 is 0xFFFE and goes out as FE FF.
  std::vector<uint8_t> bytes(frames * 4);
  for (size_t i = 0; i < frames * 2; ++i) {
    const auto v = static_cast<uint16_t>(stereo[i]);
    bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  if (!PutBytes(bytes.data(), bytes.size())) return false;
  frames_ += frames;
  return true;
}

// The handle is dropped before the result is examined, so the destructor can't close it twice. The
// caller's stream is flushed but not closed. A reader lost in an earlier write still makes this
// return false, even if the closing itself succeeds.
bool SoundOutput::Close() {
  if (encoder_ != nullptr) {
    errno = 0;
    const int closed = sf_close(static_cast<SNDFILE*>(encoder_));
    encoder_ = nullptr;
    if (closed != 0 || readerGone_) {
      if (closed != 0) Failed(errno);
      return false;
    }
    return true;
  }
  if (stream_ != nullptr) {
    const bool ok = std::fflush(stream_) == 0;
    if (!ok) Failed(errno);
    stream_ = nullptr;
    return ok && !readerGone_;
  }
  if (file_.isOpen() && !file_.Close()) {
    error_ = file_.error();
    return false;
  }
  return true;
}

// Relies on path_, which Open stores before trying anything, so it also works after a failed Open.
void SoundOutput::Remove() {
  if (path_ != "-") tools::RemovePartial(path_, file_.regularFile());
}

}  // namespace trombulato::render
