/*
 * Sends one request over a Unix stream socket and reads one line back, with a single deadline over
 * connecting, sending and receiving. The socket does not block; waiting is done in poll with
 * whatever time is left. In the result, reached tells whether a connection was made, and why holds
 * the reason for a failure.
 */
#include "tools/ctl/exchange.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

namespace trombulato::ctl {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRetryMs = 20;  // between connections that a full queue refused

int MsUntil(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  // Never negative, because poll would take a negative timeout as waiting without end.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for `events` on `fd` until `end`: false when the time ran out.
bool Await(int fd, short events, Clock::time_point end) {
  for (;;) {
    pollfd entry{fd, events, 0};
    const int ready = poll(&entry, 1, MsUntil(end));
    // An error or a hang-up also makes poll return; the send or recv that follows then finds out
    // which it was.
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

std::string Seconds(int ms) {
  return std::to_string(ms / 1000) + " seconds";
}

}  // namespace

Exchange Ask(const std::string& socketPath, const std::string& request, int patienceMs) {
  Exchange x;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(patienceMs);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The copy stops one byte short of the zeroed array, so the path always ends in a null.
  std::memcpy(address.sun_path, socketPath.c_str(),
              std::min(socketPath.size() + 1, sizeof address.sun_path - 1));
  int fd = -1;
  for (;;) {
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      x.why = std::strerror(errno);
      return x;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    const int error = errno;
    close(fd);
    // A non-blocking Unix connect answers EAGAIN when the server's queue is full. Nothing is
    // pending then that poll could wait for, so the loop sleeps briefly and tries again with a new
    // socket.
    if (error != EAGAIN && error != EINTR) {
      x.why = std::strerror(error);
      return x;
    }
    if (MsUntil(end) == 0) {
      x.why = "it took no connection within " + Seconds(patienceMs);
      return x;
    }
    poll(nullptr, 0, std::min(kRetryMs, MsUntil(end)));
  }
  x.reached = true;

  std::string_view out = request;
  while (!out.empty()) {
    // MSG_NOSIGNAL makes a closed peer an EPIPE error here instead of a SIGPIPE that would end the
    // process.
    const ssize_t n = send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    if (n > 0) {
      // A send may take only part of the request; the rest goes in the next round.
      out.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!Await(fd, POLLOUT, end)) {
        x.why = "the request was not taken within " + Seconds(patienceMs);
        close(fd);
        return x;
      }
    } else {
      x.why = std::strerror(errno);
      close(fd);
      return x;
    }
  }
  shutdown(fd, SHUT_WR);  // one request: the server may close once it has answered

  std::string got;
  while (got.find('\n') == std::string::npos) {
    if (!Await(fd, POLLIN, end)) {
      x.why = "no reply within " + Seconds(patienceMs);
      close(fd);
      return x;
    }
    char piece[1024];
    const ssize_t n = recv(fd, piece, sizeof piece, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n < 0) {
      x.why = std::strerror(errno);
      break;
    }
    if (n == 0) {
      if (got.empty()) x.why = "the connection closed without a reply";
      break;
    }
    got.append(piece, static_cast<size_t>(n));
  }
  close(fd);
  // Anything after the first newline is dropped. If the server closed without sending one, find
  // gives npos and the whole text is the reply.
  if (!got.empty()) x.reply = got.substr(0, got.find('\n'));
  return x;
}

}  // namespace trombulato::ctl
