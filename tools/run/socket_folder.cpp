#include "tools/run/socket_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace trombulato::run {
namespace {

constexpr std::string_view kPrefix = "trombulato-";
constexpr size_t kUniquePart = 6;  // mkdtemp's XXXXXX: letters and digits

bool IsRunFolderName(std::string_view name) {
  if (name.size() != kPrefix.size() + kUniquePart || !name.starts_with(kPrefix)) return false;
  for (char c : name.substr(kPrefix.size())) {
    const bool alphanumeric =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alphanumeric) return false;
  }
  return true;
}

bool Lock(int fd, int how) {
  int result;
  while ((result = flock(fd, how)) != 0 && errno == EINTR) {
  }
  return result == 0;
}

// Whether the folder holds exactly the socket `socketName` and nothing listens at it.
bool HoldsOnlyADeadSocket(int folder, const std::string& socketPath, const char* socketName) {
  DIR* listing = fdopendir(dup(folder));
  if (listing == nullptr) return false;
  size_t entries = 0;
  bool socketThere = false;
  while (const dirent* e = readdir(listing)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    ++entries;
    socketThere = socketThere || name == socketName;
  }
  closedir(listing);
  struct stat st {};
  if (entries != 1 || !socketThere || fstatat(folder, socketName, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISSOCK(st.st_mode)) {
    return false;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  // Refused: the socket's file outlived its listener. A run of an older kind holds no lock, but
  // it answers (or keeps the caller waiting, EAGAIN).
  const bool dead =
      connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
      errno == ECONNREFUSED;
  close(probe);
  return dead;
}

}  // namespace

bool MakeHeldFolder(const std::string& base, HeldFolder* folder, int* error) {
  std::string path = base + "/" + std::string(kPrefix) + std::string(kUniquePart, 'X');
  if (mkdtemp(path.data()) == nullptr) {  // made with mode 0700
    *error = errno;
    return false;
  }
  const int lock = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // Waits out a sweep that is looking at this folder: it leaves a folder without a socket alone,
  // and the socket comes only now that the folder is held.
  if (lock < 0 || !Lock(lock, LOCK_EX)) {
    *error = errno;
    if (lock >= 0) close(lock);
    rmdir(path.c_str());
    return false;
  }
  folder->path = path;
  folder->lock = lock;
  return true;
}

void RemoveHeldFolder(HeldFolder* folder, const char* socketName) {
  if (folder->path.empty()) return;
  unlink((folder->path + "/" + socketName).c_str());
  rmdir(folder->path.c_str());
  if (folder->lock >= 0) close(folder->lock);
  *folder = HeldFolder{};
}

void SweepEndedRuns(const std::string& base, const char* socketName) {
  DIR* listing = opendir(base.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* e = readdir(listing)) {
    if (IsRunFolderName(e->d_name)) names.emplace_back(e->d_name);
  }
  const int baseFd = dirfd(listing);
  for (const std::string& name : names) {
    const int folder =
        openat(baseFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) continue;
    struct stat st {};
    if (fstat(folder, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 07777) == 0700 &&
        Lock(folder, LOCK_EX | LOCK_NB) &&
        HoldsOnlyADeadSocket(folder, base + "/" + name + "/" + socketName, socketName)) {
      unlinkat(folder, socketName, 0);
      unlinkat(baseFd, name.c_str(), AT_REMOVEDIR);
    }
    close(folder);
  }
  closedir(listing);
}

}  // namespace trombulato::run
