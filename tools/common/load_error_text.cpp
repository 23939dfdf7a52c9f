/*
 * Gives the loader's error codes short phrases that leave the file's name to the caller; a code
 * without a phrase is shown as its number.
 */
#include "tools/common/load_error_text.h"

#include "loader/loader.h"

namespace trombulato {

std::string LoadErrorText(uint16_t loadError) {
  switch (loadError) {
    case kLoadOpenFailed: return "cannot open the file";
    case kLoadIncomplete:
      return "not a complete module (the file ends before its patterns or samples)";
    case kLoadOutOfMemory: return "not enough memory for its patterns";
    default: return "load error " + std::to_string(loadError);
  }
}

}  // namespace trombulato
