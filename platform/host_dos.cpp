#include "platform/host_dos.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/child_process.h"
#include "host/signals.h"
#include "host/terminal.h"

extern char** environ;

namespace trombulato {

namespace {

constexpr uint32_t kMaxParagraphs = 0x10000 - HostDos::kFirstSegment;

}  // namespace

HostDos::HostDos(uint32_t arenaBytes)
    : paragraphs_(std::min(arenaBytes / 16, kMaxParagraphs)), arena_(size_t(paragraphs_) * 16) {}

HostDos::~HostDos() {
  for (const auto& [handle, file] : files_) {
    if (file.fd >= 0) ::close(file.fd);
  }
}

void HostDos::AddMemoryFile(const std::string& name, std::vector<uint8_t> bytes) {
  memoryFiles_[name] = std::move(bytes);
}

void HostDos::RemoveMemoryFile(const std::string& name) {
  memoryFiles_.erase(name);
}

void HostDos::SetEnv(const std::string& name, const std::string& value) {
  envOverrides_[name] = value;
}

void HostDos::UnsetEnv(const std::string& name) {
  envOverrides_[name] = std::nullopt;
}

bool HostDos::Open(const char* path, uint16_t* handle) {
  OpenFile file;
  const auto memory = memoryFiles_.find(path);
  if (memory != memoryFiles_.end()) {
    file.memory = &memory->second;
  } else {
    // Only a regular file is a file to DOS. A folder opens on POSIX, and opening a FIFO waits for
    // a writer (a device may do anything): they are files that cannot be opened, looked at before
    // the open and, should the name change in between, again after an open that cannot block.
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    file.fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file.fd < 0) return false;
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(file.fd);
      return false;
    }
  }
  // Handles are not reused while open; after 65535 opens the numbers wrap past the devices.
  while (files_.count(nextHandle_) != 0 || nextHandle_ < 5) ++nextHandle_;
  *handle = nextHandle_++;
  files_[*handle] = file;
  return true;
}

uint16_t HostDos::Read(uint16_t handle, uint8_t* buffer, uint16_t count) {
  const auto it = files_.find(handle);
  if (it == files_.end()) return 0;
  OpenFile& file = it->second;
  if (file.memory != nullptr) {
    const size_t left = file.memory->size() - std::min(file.position, file.memory->size());
    const size_t n = std::min<size_t>(count, left);
    if (n > 0) std::memcpy(buffer, file.memory->data() + file.position, n);
    file.position += n;
    return static_cast<uint16_t>(n);
  }
  // A pipe or a slow device may hand over less than asked: go on until the count or the end.
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(file.fd, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  return static_cast<uint16_t>(done);
}

uint16_t HostDos::ReadToBlock(uint16_t handle, uint16_t segment, uint32_t offset, uint16_t count) {
  uint8_t* at = Span(segment, offset, count);
  return at != nullptr ? Read(handle, at, count) : 0;
}

void HostDos::Rewind(uint16_t handle) {
  const auto it = files_.find(handle);
  if (it == files_.end()) return;
  it->second.position = 0;
  if (it->second.fd >= 0) ::lseek(it->second.fd, 0, SEEK_SET);
}

void HostDos::Close(uint16_t handle) {
  const auto it = files_.find(handle);
  if (it == files_.end()) return;
  if (it->second.fd >= 0) ::close(it->second.fd);
  files_.erase(it);
}

// First fit over the gaps between held blocks; a released block's paragraphs join the gaps on
// both sides of it, so free space is always coalesced.
bool HostDos::Allocate(uint16_t paragraphs, uint16_t* segment) {
  // A request for no paragraphs still gets a block of its own, one paragraph long, so that each
  // segment handed out names one block.
  const uint32_t want = std::max<uint32_t>(paragraphs, 1);
  uint32_t start = 0;
  for (const auto& [first, size] : blocks_) {
    if (first - start >= want) break;
    start = first + size;
  }
  if (start + want > paragraphs_) return false;
  blocks_[start] = want;
  *segment = static_cast<uint16_t>(kFirstSegment + start);
  return true;
}

void HostDos::Free(uint16_t segment) {
  if (segment < kFirstSegment) return;
  blocks_.erase(uint32_t{segment} - kFirstSegment);  // a segment that names no block: no change
}

uint8_t* HostDos::Memory(uint16_t segment) {
  // The segment just past the arena names its end: a block that fills the arena to its last
  // paragraph has an address there for an empty piece after it (a read of no bytes).
  if (segment < kFirstSegment || uint32_t{segment} - kFirstSegment > paragraphs_) return nullptr;
  return arena_.data() + (size_t{segment} - kFirstSegment) * 16;
}

uint8_t* HostDos::Span(uint16_t segment, uint32_t offset, uint32_t count) {
  uint8_t* start = Memory(segment);
  if (start == nullptr) return nullptr;
  const size_t from = size_t(start - arena_.data()) + offset;
  return from + count <= arena_.size() ? arena_.data() + from : nullptr;
}

// Bytes outside the arena read as zeros, as no memory answers there.
void HostDos::CopyFromBlock(uint16_t segment, uint32_t offset, uint8_t* to, uint16_t count) {
  const uint8_t* from = Span(segment, offset, count);
  if (from != nullptr) {
    std::memcpy(to, from, count);
  } else {
    std::memset(to, 0, count);
  }
}

uint32_t HostDos::largestFreeParagraphs() const {
  uint32_t start = 0;
  uint32_t largest = 0;
  for (const auto& [first, size] : blocks_) {
    largest = std::max(largest, first - start);
    start = first + size;
  }
  return std::max(largest, paragraphs_ - start);
}

EnvValue HostDos::GetEnv(const char* name) {
  const auto over = envOverrides_.find(name);
  if (over != envOverrides_.end()) return over->second ? EnvValue::From(*over->second) : EnvValue{};
  const char* v = std::getenv(name);
  return v != nullptr ? EnvValue::From(v) : EnvValue{};
}

// The program comes from the current directory only: no search path, no shell. The child gets
// its name as its only argument (the command tail the callers pass is empty) and the process's
// own environment, standard streams and process group (the terminal's keys reach it with this
// program). It does not outlive this program, whatever ends it. After a stop signal nothing more
// is started; one that comes while the child runs is passed on to it, and its end is awaited all
// the same. The terminal's modes that a child ended by a signal could not put back are put back.
int HostDos::Execute(const char* path, const char* /*commandTail*/) {
  if (StopSignalCaught() != 0) return -1;
  ChildStart start;
  start.path = std::string("./") + path;
  start.args = {path};
  for (char** e = environ; *e != nullptr; ++e) start.env.emplace_back(*e);
  TerminalModes modes;
  modes.Save();
  ChildProcess child;
  if (child.Start(start) != 0) return -1;
  SetRunningChild(child.pid());
  const int status = child.WaitForEnd();
  SetRunningChild(0);
  if (WIFSIGNALED(status)) modes.Restore();
  return ShellStatus(status);  // ended by a signal: reported the way a shell reports it
}

void HostDos::Terminate(int exitCode) {
  std::exit(exitCode);
}

}  // namespace trombulato
