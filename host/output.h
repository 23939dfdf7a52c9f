#pragma once
// Writing to an output whose reader may have gone or whose device may be full. While it writes,
// SIGPIPE is held off for the calling thread, so that a closed pipe is the error EPIPE and not
// the program's death by that signal (which a child started later would not inherit), and the
// signal the write raised is taken back.

#include <signal.h>

#include <cstdio>
#include <string_view>

namespace trombulato {

class PipeSignalHeld {
 public:
  PipeSignalHeld();
  ~PipeSignalHeld();  // the mask as it was, without the SIGPIPE a failed write raised
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

 private:
  sigset_t before_;
  bool pendingBefore_ = false;
};

// All of `text` to `stream`, flushed: 0, or the system's error number (ENOSPC on a full device,
// EPIPE when the reader has gone).
int WriteAndFlush(std::FILE* stream, std::string_view text);

}  // namespace trombulato
