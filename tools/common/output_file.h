#pragma once
// The tools' rules for the files they write: an output is never the input module (also not
// through another name or a link), it is created only once there is something to write, and one
// that could not be written to its end is removed rather than left half-written. A file that is
// no regular file (a device, a pipe) is written to and never removed.

#include <cstdio>
#include <string>

#include "tools/common/module_file.h"

namespace trombulato::tools {

// Whether `path` names the input file (an existing file with its device and inode).
bool IsTheInput(const std::string& path, const FileIdentity& input);
// Two outputs naming one file: also through another name or a link.
bool SameExistingFile(const std::string& a, const std::string& b);

// Removes what a failed write left, when it is a regular file.
void RemovePartial(const std::string& path, bool regular);

// A text output (a trace or a tick log) on a stdio stream.
class TextOutput {
 public:
  TextOutput() = default;
  ~TextOutput();
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  // False with the system's reason.
  bool Open(const std::string& path, std::string* why);
  bool isOpen() const { return file_ != nullptr; }
  // False once a write has failed (the system's reason is kept for Close).
  bool Write(const char* text, size_t size);
  // Completes the file; false with the system's reason when any of it was not written. The file
  // is removed then.
  bool Close(std::string* why);
  // Closes (if still open) and removes the file made by Open, whatever it holds.
  void Discard();

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  bool regular_ = false;
  int error_ = 0;  // the errno of the first failed write
};

}  // namespace trombulato::tools
