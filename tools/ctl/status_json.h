#pragma once
// The reply to `status` for scripts: one JSON object of its fields, the channels as an array of
// objects in channel order. An error reply becomes {"error": "<reason>"}.

#include <string>
#include <string_view>

namespace trombulato::ctl {

// The object on one line, without its line end.
std::string StatusJson(std::string_view reply);

}  // namespace trombulato::ctl
