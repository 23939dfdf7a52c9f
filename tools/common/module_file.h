#pragma once
// A module file read from disk for the tools: only a regular file is taken (a FIFO, a device or a
// folder is refused with a reason, and opening never waits for a writer), and no more of it is
// read than a load can use. The file's identity is kept so that no output can be the input.

#include <cstdint>
#include <string>
#include <vector>

#include "loader/module_layout.h"

namespace trombulato::tools {

// The most a load reads: the 1,084-byte header, 256 patterns of 8 channels, and 31 samples of
// 65,535 words (a sample's bytes past the player's 65,534 are read and dropped). Whatever follows
// is never looked at.
constexpr size_t kLongestModuleRead =
    kHeaderBytes31 + 256 * size_t{PatternBytes(8)} + kSamples31 * size_t{2 * 65535};

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct ModuleFile {
  std::vector<uint8_t> bytes;  // the file's first kLongestModuleRead bytes (or all of it)
  FileIdentity identity;
};

// False with a short reason ("no such file", "it is a directory", "permission denied", ...).
bool ReadModuleFile(const std::string& path, ModuleFile* file, std::string* reason);

// The file a path names now, through any links; false when there is none.
bool IdentityOf(const std::string& path, FileIdentity* identity);

}  // namespace trombulato::tools
