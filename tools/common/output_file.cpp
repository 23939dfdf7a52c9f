/*
 * Guards output files before, during and after writing. The identity checks compare what paths
 * name now and belong before Open, which empties an existing file. TextOutput then remembers its
 * first error through later writes, so a caller may ignore the result of Write and learn of the
 * failure from Close.
 */
#include "tools/common/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trombulato::tools {

bool IsTheInput(const std::string& path, const FileIdentity& input) {
  FileIdentity output;
  return IdentityOf(path, &output) && output == input;
}

// Equal paths match even when nothing exists there yet; different paths match only if both exist.
bool SameExistingFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  FileIdentity first;
  FileIdentity second;
  return IdentityOf(a, &first) && IdentityOf(b, &second) && first == second;
}

void RemovePartial(const std::string& path, bool regular) {
  if (regular) unlink(path.c_str());
}

// Closes without removing, so an output abandoned without Discard stays on disk.
TextOutput::~TextOutput() {
  if (file_ != nullptr) std::fclose(file_);
}

bool TextOutput::Open(const std::string& path, std::string* why) {
  path_ = path;
  file_ = std::fopen(path.c_str(), "w");
  if (file_ == nullptr) {
    *why = std::strerror(errno);
    path_.clear();
    return false;
  }
  struct stat status {};
  regular_ = fstat(fileno(file_), &status) == 0 && S_ISREG(status.st_mode);
  return true;
}

bool TextOutput::Write(const char* text, size_t size) {
  if (file_ == nullptr || error_ != 0) return false;
  // Cleared so that a stale errno is not taken for this failure; if fwrite sets none, EIO stands
  // in.
  errno = 0;
  if (std::fwrite(text, 1, size, file_) == size) return true;
  error_ = errno != 0 ? errno : EIO;
  return false;
}

bool TextOutput::Close(std::string* why) {
  if (file_ == nullptr) return true;
  // Buffered text may reach the system only here, so a full disk can show up after every Write
  // succeeded.
  if (error_ == 0 && std::fflush(file_) != 0) error_ = errno != 0 ? errno : EIO;
  if (std::fclose(file_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
  file_ = nullptr;
  if (error_ == 0) return true;
  *why = std::strerror(error_);
  RemovePartial(path_, regular_);
  return false;
}

// The path outlives Close, so a completed file can still be discarded.
void TextOutput::Discard() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!path_.empty()) RemovePartial(path_, regular_);
  path_.clear();
}

}  // namespace trombulato::tools
