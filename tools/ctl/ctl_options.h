#pragma once
// trombulato-ctl's command line. The options come before the request, whose words may start with
// "-" (gain -6); "--" ends them; --json may also follow status, as scripts write it. The request's
// words are joined with spaces.

#include <string>

#include "tools/common/tool_streams.h"

namespace trombulato::ctl {

struct CtlOptions {
  std::string socketPath;  // --socket; empty: the environment's
  bool json = false;
  tools::Verbosity verbosity = tools::Verbosity::kNormal;
  std::string request;  // without its line end
  bool help = false;
  bool version = false;
};

// False with a one-line reason in `error` when the words do not form a request. --help and
// --version end the reading where they stand.
bool ParseCtlOptions(int argc, const char* const* argv, CtlOptions* options, std::string* error);

std::string CtlUsage();

}  // namespace trombulato::ctl
