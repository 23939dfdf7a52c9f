/*
 * Turns an errno value into a phrase without a file name, which callers put after their own words;
 * numbers without a phrase here get strerror's text, copied at once into the returned string.
 */
#include "tools/common/file_reason.h"

#include <cerrno>
#include <cstring>

namespace trombulato::tools {

std::string FileReason(int error) {
  switch (error) {
    case ENOENT: return "no such file";
    case EACCES:
    case EPERM: return "permission denied";
    case EISDIR: return "it is a directory";
    case ENOTDIR: return "a part of the path is not a directory";
    case ELOOP: return "too many symbolic links";
    case ENAMETOOLONG: return "the name is too long";
    case ENOEXEC: return "not an executable format";
    default: return std::strerror(error);
  }
}

}  // namespace trombulato::tools
