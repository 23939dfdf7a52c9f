// trombulato-ctl [--socket PATH] [--json] REQUEST...: sends one request to the control socket of
// the trombulato-run it runs under and prints the reply. Exit status 0 for a reply, 1 for an error
// reply, 2 when there is no socket to ask (or no reply).

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "tools/common/control_protocol.h"
#include "tools/ctl/status_json.h"

namespace {

using trombulato::tools::kSocketVariable;

constexpr int kExitReply = 0;
constexpr int kExitErrorReply = 1;
constexpr int kExitNoSocket = 2;  // also a usage error
constexpr int kReplyPatienceMs = 10000;

constexpr char kUsage[] =
    "Usage: trombulato-ctl [--socket PATH] [--json] [-q | -v] REQUEST...\n"
    "Sends one request to the control socket of the trombulato-run this runs under (its path is\n"
    "in TROMBULATO_SOCKET) and prints the reply. The words of REQUEST are joined with spaces.\n"
    "\n"
    "Requests:\n"
    "  status                   the song's state: ms=<interrupts> pos=<order> row=<row>\n"
    "                           (where the player reads next) speed=<ticks>, then\n"
    "                           c<N>=<period>,<volume>,<sample>,<frequency>,<trigger> for\n"
    "                           each channel, then order=<order> line=<row> of the row being\n"
    "                           played, as --start takes them\n"
    "  effect N [VOLUME [PAN]]  fire sound effect N (1 is the first of --effects DIR) at VOLUME\n"
    "                           0..63 (default 63) and PAN 0..15 (default 7, the middle); the\n"
    "                           reply names the card voice it plays on\n"
    "  pause, resume            the emulated machine's clock stands still, or runs on\n"
    "  stop                     the music stops for good; the command goes on\n"
    "  gain DB                  the output gain after the card, -60 to 40 dB\n"
    "\n"
    "Options:\n"
    "  --socket PATH            ask this socket instead of $TROMBULATO_SOCKET\n"
    "  --json                   with status (before or after it): the reply as one JSON object,\n"
    "                           {\"ms\": ..., \"pos\": ..., \"channels\": [{\"channel\": 0,\n"
    "                           \"period\": ..., ...}, ...]}; an error reply as {\"error\":\n"
    "                           \"<reason>\"}\n"
    "  -q, --quiet              print nothing for a reply that is no error (the exit status\n"
    "                           says it)\n"
    "  -v, --verbose            say on standard error what is asked of which socket\n"
    "  -h, --help               this text\n"
    "  --version                the program's version\n"
    "\n"
    "Exit status:\n"
    "  0  the reply (on standard output)\n"
    "  1  an error reply: \"error <reason>\" (on standard output)\n"
    "  2  no socket to ask, no reply, or a usage error\n";

int Fail(const std::string& text, int status) {
  std::fprintf(stderr, "trombulato-ctl: %s\n", text.c_str());
  return status;
}

bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The reply's line without its line end; false when none came in time.
bool ReadReply(int fd, std::string* reply, std::string* why) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kReplyPatienceMs);
  std::string got;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd entry{fd, POLLIN, 0};
    const int ready = left > 0 ? poll(&entry, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      *why = "no reply within " + std::to_string(kReplyPatienceMs / 1000) + " seconds";
      return false;
    }
    char piece[1024];
    const ssize_t n = recv(fd, piece, sizeof piece, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    got.append(piece, static_cast<size_t>(n));
    if (got.find('\n') != std::string::npos) break;
  }
  const size_t lineEnd = got.find('\n');
  if (lineEnd == std::string::npos && got.empty()) {
    *why = "the connection closed without a reply";
    return false;
  }
  *reply = got.substr(0, lineEnd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string socketPath;
  bool socketGiven = false;
  bool json = false;
  int verbosity = 1;  // -q 0: an error reply only; -v 2: what is asked of which socket
  int first = 1;
  // Options come before the request: its words may start with "-" (gain -6).
  for (; first < argc; ++first) {
    const std::string_view word = argv[first];
    if (word == "-h" || word == "--help") {
      std::fputs(kUsage, stdout);
      return kExitReply;
    }
    if (word == "--version") {
      std::printf("trombulato-ctl %s\n", TROMBULATO_VERSION);
      return kExitReply;
    }
    if (word == "--json") {
      json = true;
    } else if (word == "-q" || word == "--quiet" || word == "-v" || word == "--verbose") {
      const int asked = word.size() == 2 ? (word[1] == 'q' ? 0 : 2) : (word[2] == 'q' ? 0 : 2);
      if (verbosity != 1 && verbosity != asked) {
        return Fail("--quiet excludes --verbose\nTry 'trombulato-ctl --help'.", kExitNoSocket);
      }
      verbosity = asked;
    } else if (word == "--socket") {
      if (first + 1 >= argc) return Fail("--socket needs a value", kExitNoSocket);
      socketPath = argv[++first];
      socketGiven = true;
    } else if (word.starts_with("--socket=")) {
      socketPath = std::string(word.substr(9));
      socketGiven = true;
    } else if (word == "--") {
      ++first;
      break;
    } else if (word.starts_with("--")) {
      return Fail("unknown option " + std::string(word) + "\nTry 'trombulato-ctl --help'.",
                  kExitNoSocket);
    } else {
      break;
    }
  }
  std::string request;
  bool endOfOptions = first > 1 && std::string_view(argv[first - 1]) == "--";
  for (int i = first; i < argc; ++i) {
    // status --json: the option after the request, as scripts write it.
    if (!endOfOptions && std::string_view(argv[i]) == "--json") {
      json = true;
      continue;
    }
    request += (request.empty() ? "" : " ") + std::string(argv[i]);
  }
  if (request.empty()) {
    return Fail("no request given\nTry 'trombulato-ctl --help'.", kExitNoSocket);
  }
  if (json && request != "status" && !request.starts_with("status ")) {
    return Fail("--json goes with status\nTry 'trombulato-ctl --help'.", kExitNoSocket);
  }
  if (request.find_first_of("\r\n") != std::string::npos) {
    return Fail("a request is one line", kExitNoSocket);
  }
  if (!socketGiven) {
    const char* variable = std::getenv(kSocketVariable);
    if (variable == nullptr || variable[0] == '\0') {
      return Fail(std::string("no control socket: ") + kSocketVariable +
                      " is not set (run this under trombulato-run)",
                  kExitNoSocket);
    }
    socketPath = variable;
  }

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof address.sun_path) {
    return Fail("the control socket's path is too long: " + socketPath, kExitNoSocket);
  }
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return Fail("cannot reach the control socket " + socketPath + ": " + std::strerror(errno),
                kExitNoSocket);
  }
  if (verbosity == 2) {
    std::fprintf(stderr, "trombulato-ctl: asking %s: %s\n", socketPath.c_str(), request.c_str());
  }
  std::string reply;
  std::string why;
  if (!SendAll(fd, request + "\n")) {
    why = std::strerror(errno);
  } else {
    shutdown(fd, SHUT_WR);  // one request: the server may close once it has answered
    ReadReply(fd, &reply, &why);
  }
  close(fd);
  if (reply.empty() && !why.empty()) {
    return Fail("no reply from " + socketPath + ": " + why, kExitNoSocket);
  }
  const bool error = trombulato::tools::IsErrorReply(reply);
  // -q: the exit status says it; an error reply is still said.
  if (verbosity != 0 || error) {
    std::printf("%s\n", json ? trombulato::ctl::StatusJson(reply).c_str() : reply.c_str());
  }
  return error ? kExitErrorReply : kExitReply;
}
