#include "tools/render/sound_output.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "tools/common/output_file.h"

namespace trombulato::render {

bool SoundOutput::Open(const std::string& path, unsigned rate, SoundFileFormat format,
                       bool mayPass4Gb, std::FILE* raw) {
  path_ = path;
  if (path == "-") {
    raw_ = raw;
    return true;
  }
  if (!file_.Open(path, rate, format, mayPass4Gb)) {
    error_ = file_.error();
    return false;
  }
  return true;
}

bool SoundOutput::Write(const int16_t* stereo, size_t frames) {
  if (frames == 0) return true;
  if (raw_ == nullptr) {
    if (!file_.Write(stereo, frames)) {
      error_ = file_.error();
      return false;
    }
    frames_ += frames;
    return true;
  }
  // Little-endian whatever the host's order.
  std::vector<uint8_t> bytes(frames * 4);
  for (size_t i = 0; i < frames * 2; ++i) {
    const auto v = static_cast<uint16_t>(stereo[i]);
    bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), raw_) != bytes.size()) {
    error_ = std::strerror(errno);
    return false;
  }
  frames_ += frames;
  return true;
}

bool SoundOutput::Close() {
  if (raw_ != nullptr) {
    const bool ok = std::fflush(raw_) == 0;
    if (!ok) error_ = std::strerror(errno);
    raw_ = nullptr;
    return ok;
  }
  if (file_.isOpen() && !file_.Close()) {
    error_ = file_.error();
    return false;
  }
  return true;
}

void SoundOutput::Remove() {
  if (path_ != "-") tools::RemovePartial(path_, file_.regularFile());
}

}  // namespace trombulato::render
