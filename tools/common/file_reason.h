#pragma once
// Why a file could not be opened or run, in the tools' words ("no such file", "permission
// denied", "it is a directory", ...), from the system's error number; the system's own text for
// the rarer ones.

#include <string>

namespace trombulato::tools {

std::string FileReason(int error);

}  // namespace trombulato::tools
