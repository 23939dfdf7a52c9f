/*
 * Turns each outcome of one request into output and an exit status. Parsing comes first, since it
 * yields the verbosity that governs the later messages; the socket's path is then settled and
 * checked before Ask is called once. A failure to get a reply is complained of and gives 2, while
 * a reply is printed and sorted into 0 or 1.
 */
#include "tools/ctl/ctl_command.h"

#include <sys/un.h>

#include <cstdlib>
#include <string>

#include "tools/common/control_protocol.h"
#include "tools/ctl/ctl_options.h"
#include "tools/ctl/exchange.h"
#include "tools/ctl/status_json.h"

namespace trombulato::ctl {

int CtlCommand(int argc, const char* const* argv, const tools::ToolStreams& given) {
  CtlOptions o;
  std::string error;
  if (!ParseCtlOptions(argc, argv, &o, &error)) return given.Usage(error);
  // Help and version that cannot be written are this program's failure to answer (2), not an
  // error reply (1).
  if (o.help) return given.Say(CtlUsage()) ? kExitReply : kExitNoSocket;
  if (o.version) {
    return given.Say(std::string(given.program) + " " + tools::ToolVersion() + "\n")
               ? kExitReply
               : kExitNoSocket;
  }
  tools::ToolStreams io = given;
  io.verbosity = o.verbosity;
  std::string socketPath = o.socketPath;
  if (socketPath.empty()) {
    const char* variable = std::getenv(tools::kSocketVariable);
    // A variable set to nothing counts as not set.
    if (variable == nullptr || variable[0] == '\0') {
      io.Complain(std::string("no control socket: ") + tools::kSocketVariable +
                  " is not set (run this under trombulato-run)");
      return kExitNoSocket;
    }
    socketPath = variable;
  }
  // The path needs room for its closing null: where sun_path has 108 bytes, 107 characters are the
  // most that pass.
  if (socketPath.size() >= sizeof(sockaddr_un::sun_path)) {
    io.Complain("the control socket's path is too long: " + socketPath);
    return kExitNoSocket;
  }
  io.Detail("asking " + socketPath + ": " + o.request);
  // The parser refuses line ends within a request, so this newline is its only one.
  const Exchange x = Ask(socketPath, o.request + "\n", kPatienceMs);
  if (!x.reached) {
    io.Complain("cannot reach the control socket " + socketPath + ": " + x.why);
    return kExitNoSocket;
  }
  // An empty line is still a reply; only emptiness with a reason means that none came.
  if (x.reply.empty() && !x.why.empty()) {
    io.Complain("no reply from " + socketPath + ": " + x.why);
    return kExitNoSocket;
  }
  const bool errorReply = tools::IsErrorReply(x.reply);
  // -q: the exit status says it; an error reply is still said.
  if ((!io.quiet() || errorReply) && !io.Say((o.json ? StatusJson(x.reply) : x.reply) + "\n")) {
    return kExitNoSocket;
  }
  return errorReply ? kExitErrorReply : kExitReply;
}

}  // namespace trombulato::ctl
