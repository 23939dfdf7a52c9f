#include "tools/ctl/status_json.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <vector>

#include "tools/common/control_protocol.h"

namespace trombulato::ctl {
namespace {

// The five numbers of a channel's field c<N>=, in their order.
constexpr const char* kChannelFields[] = {"period", "volume", "sample", "frequency", "trigger"};

bool Number(std::string_view text, long long* value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// A number where the field holds one, else the field's text.
nlohmann::ordered_json Value(std::string_view text) {
  long long number = 0;
  if (Number(text, &number)) return number;
  return std::string(text);
}

// c<N>=a,b,c,d,e as {"channel": N, "period": a, ...}; false for a field of another form.
bool Channel(std::string_view name, std::string_view value, nlohmann::ordered_json* channel) {
  long long number = 0;
  if (name.size() < 2 || name[0] != 'c' || !Number(name.substr(1), &number)) return false;
  std::vector<long long> parts;
  for (size_t at = 0;;) {
    const size_t comma = value.find(',', at);
    long long part = 0;
    if (!Number(value.substr(at, comma - at), &part)) return false;
    parts.push_back(part);
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  if (parts.size() != std::size(kChannelFields)) return false;
  *channel = {{"channel", number}};
  for (size_t i = 0; i < parts.size(); ++i) (*channel)[kChannelFields[i]] = parts[i];
  return true;
}

}  // namespace

std::string StatusJson(std::string_view reply) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  if (tools::IsErrorReply(reply)) {
    const std::string_view reason =
        reply.size() > tools::kErrorReply.size() ? reply.substr(tools::kErrorReply.size() + 1) : "";
    j["error"] = std::string(reason);
  } else {
    nlohmann::ordered_json channels = nlohmann::ordered_json::array();
    // Fields name=value, separated by spaces; a word without = is kept under its own name.
    for (size_t at = 0; at < reply.size();) {
      size_t end = reply.find(' ', at);
      if (end == std::string_view::npos) end = reply.size();
      const std::string_view word = reply.substr(at, end - at);
      at = end + 1;
      if (word.empty()) continue;
      const size_t equals = word.find('=');
      if (equals == std::string_view::npos) {
        j[std::string(word)] = true;
        continue;
      }
      const std::string_view name = word.substr(0, equals);
      const std::string_view value = word.substr(equals + 1);
      nlohmann::ordered_json channel;
      if (Channel(name, value, &channel)) {
        channels.push_back(std::move(channel));
      } else {
        j[std::string(name)] = Value(value);
      }
    }
    j["channels"] = std::move(channels);
  }
  // The reply's bytes are the player's and the runner's own; anything that is no UTF-8 is
  // replaced rather than refused.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace trombulato::ctl
