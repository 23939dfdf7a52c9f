/*
 * Writes text to a stdio stream with SIGPIPE blocked in the calling thread, so a closed pipe
 * yields an error number, not a signal.
 */
#include "host/output.h"

#include <cerrno>

namespace trombulato {
namespace {

sigset_t PipeSignal() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  return pipe;
}

}  // namespace

PipeSignalHeld::PipeSignalHeld() {
  const sigset_t pipe = PipeSignal();
  pthread_sigmask(SIG_BLOCK, &pipe, &before_);
  sigset_t pending;
  sigpending(&pending);
  pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
}

PipeSignalHeld::~PipeSignalHeld() {
  // A SIGPIPE already pending at construction is left for its owner.
  if (!pendingBefore_) {
    const sigset_t pipe = PipeSignal();
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) == 1) {
      const timespec now = {0, 0};
      // Takes the new SIGPIPE without waiting, before restoring the mask could deliver it.
      sigtimedwait(&pipe, nullptr, &now);
    }
  }
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

int WriteAndFlush(std::FILE* stream, std::string_view text) {
  const PipeSignalHeld held;
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  if (std::fflush(stream) == 0 && written) return 0;
  // A failure that left errno at 0 becomes EIO, since 0 means success.
  const int error = errno != 0 ? errno : EIO;
  std::clearerr(stream);
  return error;
}

}  // namespace trombulato
