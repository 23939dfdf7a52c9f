#pragma once
// The command-line library's messages said as the tools' own others are: "unknown option --x",
// "unexpected argument y", "--z needs a value".

#include <string>

namespace CLI {
class Error;
}

namespace trombulato::tools {

std::string CommandLineError(const CLI::Error& error);

}  // namespace trombulato::tools
