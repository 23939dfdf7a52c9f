#include "tools/run/signal_relay.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace trombulato::run {
namespace {

constexpr int kRelayed[4] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The handler's only way out: the write end of the pipe (a handler takes no arguments of ours).
volatile int writeFd = -1;

struct Record {
  int signal;
  int fromTerminal;
};

void Note(int signal, siginfo_t* info, void*) {
  const int saved = errno;
  // A signal from the kernel has the code SI_KERNEL; one from kill() a code of 0 or less.
  const Record record{signal, info != nullptr && info->si_code == SI_KERNEL};
  // A full pipe drops the record: the loop is far behind and has the same signals waiting.
  [[maybe_unused]] const ssize_t n = write(writeFd, &record, sizeof record);
  errno = saved;
}

}  // namespace

SignalRelay::~SignalRelay() {
  if (!installed_) return;
  for (int i = 0; i < 4; ++i) {
    if (relayed_[i]) sigaction(kRelayed[i], &before_[i], nullptr);
  }
  sigaction(SIGCHLD, &beforeChild_, nullptr);
  close(readFd_);
  close(writeFd);
  writeFd = -1;
}

bool SignalRelay::Install() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  readFd_ = fds[0];
  writeFd = fds[1];
  struct sigaction action {};
  action.sa_sigaction = &Note;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  for (int i = 0; i < 4; ++i) {
    sigaction(kRelayed[i], nullptr, &before_[i]);
    relayed_[i] = before_[i].sa_handler != SIG_IGN;
    if (relayed_[i]) sigaction(kRelayed[i], &action, nullptr);
  }
  action.sa_flags |= SA_NOCLDSTOP;
  sigaction(SIGCHLD, &action, &beforeChild_);
  installed_ = true;
  return true;
}

bool SignalRelay::Next(CaughtSignal* caught) {
  Record record{};
  const ssize_t n = read(readFd_, &record, sizeof record);
  if (n != static_cast<ssize_t>(sizeof record)) return false;
  caught->signal = record.signal;
  caught->fromTerminal = record.fromTerminal != 0;
  return true;
}

bool SignalRelay::Relays(int signal) const {
  for (int i = 0; i < 4; ++i) {
    if (kRelayed[i] == signal) return relayed_[i];
  }
  return false;
}

}  // namespace trombulato::run
