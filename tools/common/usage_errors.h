#pragma once
// The command-line library's complaints said as the tools' own messages are: "unknown option
// --fast", "--seek needs a value".

#include <string>

namespace CLI {
class Error;
}

namespace trombulato::tools {

std::string UsageErrorText(const CLI::Error& error);

}  // namespace trombulato::tools
