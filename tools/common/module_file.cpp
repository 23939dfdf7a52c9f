/*
 * Turns a path into a bounded buffer of bytes plus the device and inode pair that identifies the
 * file. The descriptor is opened first and judged by fstat afterwards, so kind, size and bytes all
 * belong to one open file even if the path is renamed meanwhile. IdentityOf opens nothing and asks
 * by path, for comparison with a stored pair.
 */
#include "tools/common/module_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/common/file_reason.h"

namespace trombulato::tools {
namespace {

std::string KindReason(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a directory";
  if (S_ISFIFO(mode)) return "it is a FIFO, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
  return "not a regular file";
}

}  // namespace

bool ReadModuleFile(const std::string& path, ModuleFile* file, std::string* reason) {
  // Without O_NONBLOCK a FIFO's open would wait for a writer; the kind is known only after it.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *reason = FileReason(errno);
    return false;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    *reason = KindReason(status.st_mode);
    close(fd);
    return false;
  }
  file->identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  // Compared in 64 bits before narrowing to size_t: a file of 5,000,000 bytes is cut to 4,588,542.
  const size_t size = static_cast<uint64_t>(status.st_size) < kLongestModuleRead
                          ? static_cast<size_t>(status.st_size)
                          : kLongestModuleRead;
  file->bytes.assign(size, 0);
  size_t got = 0;
  // One read may return fewer bytes than asked, so each turn continues after those already there.
  while (got < size) {
    const ssize_t n = read(fd, file->bytes.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *reason = std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;  // the file shrank meanwhile
    got += static_cast<size_t>(n);
  }
  // Drops the zero filling that no read replaced when the file ended early.
  file->bytes.resize(got);
  close(fd);
  return true;
}

bool IdentityOf(const std::string& path, FileIdentity* identity) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  *identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  return true;
}

}  // namespace trombulato::tools
