#pragma once
// The control channel between trombulato-run and the command it runs: a Unix stream socket whose
// path the command finds in the environment, one request a line and one reply a line. A reply
// that starts with "error " says why the request was not done.

#include <cstddef>
#include <string_view>

namespace trombulato::tools {

inline constexpr char kSocketVariable[] = "TROMBULATO_SOCKET";
constexpr size_t kLongestRequest = 256;  // bytes of a request line, without its line end
inline constexpr std::string_view kErrorReply = "error";

inline bool IsErrorReply(std::string_view reply) {
  return reply == kErrorReply ||
         (reply.starts_with(kErrorReply) && reply.size() > kErrorReply.size() &&
          reply[kErrorReply.size()] == ' ');
}

}  // namespace trombulato::tools
