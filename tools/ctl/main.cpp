// trombulato-ctl [--socket PATH] [--json] REQUEST...: sends one request to the control socket of
// the trombulato-run it runs under and prints the reply. Exit status 0 for a reply, 1 for an error
// reply, 2 when there is no socket to ask (or no reply, or the output fails).

#include <sys/un.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "host/output.h"
#include "tools/common/control_protocol.h"
#include "tools/ctl/exchange.h"
#include "tools/ctl/status_json.h"

namespace {

using trombulato::tools::kSocketVariable;

constexpr int kExitReply = 0;
constexpr int kExitErrorReply = 1;
constexpr int kExitNoSocket = 2;    // also a usage error, and an output that fails
constexpr int kPatienceMs = 10000;  // for the connection, the request and the reply together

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
    "  2  no socket to ask, no reply within 10 seconds (connecting included), standard output\n"
    "     not written, or a usage error\n";

int Fail(const std::string& text, int status) {
  std::fprintf(stderr, "trombulato-ctl: %s\n", text.c_str());
  return status;
}

// Help, version or reply on standard output: whether it went out (if not, that is said).
bool Print(const std::string& text) {
  const int error = trombulato::WriteAndFlush(stdout, text);
  if (error != 0) Fail(std::string("standard output: ") + std::strerror(error), kExitNoSocket);
  return error == 0;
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
    if (word == "-h" || word == "--help") return Print(kUsage) ? kExitReply : kExitNoSocket;
    if (word == "--version") {
      return Print(std::string("trombulato-ctl ") + TROMBULATO_VERSION + "\n") ? kExitReply
                                                                               : kExitNoSocket;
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

  if (socketPath.size() >= sizeof(sockaddr_un::sun_path)) {
    return Fail("the control socket's path is too long: " + socketPath, kExitNoSocket);
  }
  if (verbosity == 2) {
    std::fprintf(stderr, "trombulato-ctl: asking %s: %s\n", socketPath.c_str(), request.c_str());
  }
  const trombulato::ctl::Exchange x = trombulato::ctl::Ask(socketPath, request + "\n", kPatienceMs);
  if (!x.reached) {
    return Fail("cannot reach the control socket " + socketPath + ": " + x.why, kExitNoSocket);
  }
  if (x.reply.empty() && !x.why.empty()) {
    return Fail("no reply from " + socketPath + ": " + x.why, kExitNoSocket);
  }
  const bool error = trombulato::tools::IsErrorReply(x.reply);
  // -q: the exit status says it; an error reply is still said.
  if ((verbosity != 0 || error) &&
      !Print((json ? trombulato::ctl::StatusJson(x.reply) : x.reply) + "\n")) {
    return kExitNoSocket;
  }
  return error ? kExitErrorReply : kExitReply;
}
