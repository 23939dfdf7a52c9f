#pragma once
// One request to a control socket and its reply, all within one patience: the connection (a
// listener whose queue is full refuses at once, and is asked again until the patience is out),
// the request, and the reply's line.

#include <string>

namespace trombulato::ctl {

struct Exchange {
  bool reached = false;  // a connection was made
  std::string reply;     // the reply's line without its line end; "" when none came
  std::string why;       // why not, when no reply came
};

Exchange Ask(const std::string& socketPath, const std::string& request, int patienceMs);

}  // namespace trombulato::ctl
