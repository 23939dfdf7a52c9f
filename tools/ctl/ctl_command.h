#pragma once
// trombulato-ctl's command, from its words to its exit status: the command line, --help and
// --version, the socket (--socket, else TROMBULATO_SOCKET), the one exchange and the reply as it
// is printed. Its main only hands it the process's streams.

#include "tools/common/tool_streams.h"

namespace trombulato::ctl {

constexpr int kExitReply = 0;
constexpr int kExitErrorReply = 1;
constexpr int kExitNoSocket = 2;    // also a usage error, and an output that fails
constexpr int kPatienceMs = 10000;  // for the connection, the request and the reply together

int CtlCommand(int argc, const char* const* argv, const tools::ToolStreams& io);

}  // namespace trombulato::ctl
