/*
 * Reads the command line in two passes over one index: options up to the first word that is none,
 * then the request's words, joined with spaces. Checks that need the whole request, such as
 * whether --json fits it, come after both. The result is built in a local copy and handed over
 * only on success, so a failure leaves the caller's options untouched.
 */
#include "tools/ctl/ctl_options.h"

#include <algorithm>
#include <string_view>

namespace trombulato::ctl {
namespace {

// The 10 seconds named under the exit status are kPatienceMs in ctl_command.h; the two have to
// change together.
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

}  // namespace

bool ParseCtlOptions(int argc, const char* const* argv, CtlOptions* options, std::string* error) {
  CtlOptions o;
  int first = 1;
  bool endOfOptions = false;
  for (; first < argc; ++first) {
    const std::string_view word = argv[first];
    if (word == "-h" || word == "--help" || word == "--version") {
      (word == "--version" ? o.version : o.help) = true;
      *options = o;
      // Returning here skips the checks below, so --help needs no request.
      return true;
    }
    if (word == "--json") {
      o.json = true;
    } else if (std::string clash; tools::TakeVerbosityWord(word, &o.verbosity, &clash)) {
      // The word was a verbosity option in either case; the clash is filled only when it
      // contradicts an earlier one.
      if (!clash.empty()) {
        *error = clash;
        return false;
      }
    } else if (word == "--socket" || word.starts_with("--socket=")) {
      if (word == "--socket" && first + 1 < argc) {
        o.socketPath = argv[++first];
      } else {
        // "--socket=" has nine characters and the value follows them. A bare "--socket" as the
        // last word has eight, so the minimum keeps substr in range and yields an empty path,
        // refused below just as an empty value is.
        o.socketPath = std::string(word.substr(std::min(word.size(), size_t{9})));
      }
      if (o.socketPath.empty()) {
        *error = "--socket needs a value";
        return false;
      }
    } else if (word == "--") {
      // The request starts after "--", which is not part of it.
      ++first;
      endOfOptions = true;
      break;
    } else if (word.starts_with("--")) {
      *error = "unknown option " + std::string(word);
      return false;
    } else {
      // A word with a single dash that is no known option starts the request, as a plain word
      // does; only unknown words with two dashes are refused.
      break;
    }
  }
  for (int i = first; i < argc; ++i) {
    // Without "--" the word --json is taken out wherever it stands among the request's words;
    // after "--" it stays one of them.
    if (!endOfOptions && std::string_view(argv[i]) == "--json") {
      o.json = true;
      continue;
    }
    o.request += (o.request.empty() ? "" : " ") + std::string(argv[i]);
  }
  // A lone empty argument also ends up here, since it adds nothing to the request.
  if (o.request.empty()) {
    *error = "no request given";
    return false;
  }
  // The space in "status " lets a status with further words pass but not a longer word that merely
  // begins with it.
  if (o.json && o.request != "status" && !o.request.starts_with("status ")) {
    *error = "--json goes with status";
    return false;
  }
  // CtlCommand ends the request with a newline of its own, so one inside would make several lines
  // of it.
  if (o.request.find_first_of("\r\n") != std::string::npos) {
    *error = "a request is one line";
    return false;
  }
  *options = o;
  return true;
}

std::string CtlUsage() {
  return kUsage;
}

}  // namespace trombulato::ctl
