// trombulato-ctl's command in process against a listener of the test's own on a thread, which
// takes one connection, keeps the request line and answers what the row gives: the line that
// goes out, the reply as printed (plain, as JSON, held back by -q), the exit status of a reply
// and of an error reply, and a connection closed without a reply. A real run answers it in
// run_test.cpp.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/in_process.h"
#include "tests/tools/tool_process.h"
#include "tools/ctl/ctl_command.h"

namespace trombulato {
namespace {

namespace fs = std::filesystem;
using testing::ProcessOutcome;
using testing::TempFolder;

// Listens at `path` from its construction; on its thread, takes one connection, reads the request
// to its line end and writes `reply` and a line end (nothing for none), then closes.
class OneReplyListener {
 public:
  OneReplyListener(const fs::path& path, std::optional<std::string> reply)
      : reply_(std::move(reply)) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    listening_ = fd_ >= 0 &&
                 bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 listen(fd_, 1) == 0;
    if (listening_) thread_ = std::thread([this] { Serve(); });
  }
  ~OneReplyListener() {
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool listening() const { return listening_; }
  // What came, once the command has returned.
  const std::string& request() {
    if (thread_.joinable()) thread_.join();
    return request_;
  }

 private:
  void Serve() {
    pollfd waiting{fd_, POLLIN, 0};
    if (poll(&waiting, 1, 15000) != 1) return;
    const int client = accept(fd_, nullptr, nullptr);
    if (client < 0) return;
    char piece[256];
    while (request_.find('\n') == std::string::npos) {
      const ssize_t n = read(client, piece, sizeof piece);
      if (n <= 0) break;
      request_.append(piece, size_t(n));
    }
    if (reply_) {
      const std::string line = *reply_ + "\n";
      [[maybe_unused]] const ssize_t put = write(client, line.data(), line.size());
    }
    close(client);
  }

  std::optional<std::string> reply_;
  int fd_ = -1;
  bool listening_ = false;
  std::string request_;
  std::thread thread_;
};

constexpr char kStatus[] =
    "ms=4021 pos=2 row=9 speed=6 c0=428,63,1,1,0 c1=0,0,0,0,0 order=1 line=8";

struct ExchangeCase {
  const char* name;
  std::vector<std::string> args;  // "SOCKET" stands for the listener's path
  std::optional<std::string> reply;
  const char* request;  // as it reached the listener
  int status;
  const char* out;  // standard output; nullptr: the status as JSON (checked field by field)
  const char* err;  // a part of standard error ("" none at all); "SOCKET" the listener's path
  // TROMBULATO_SOCKET names the listener; false: a path where nothing listens.
  bool variable = true;
};

class CtlExchange : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(CtlExchange, SendsTheLineAndPrintsTheReply) {
  const ExchangeCase& c = GetParam();
  TempFolder dir;
  const std::string socket = (dir.path / "control").string();
  const auto place = [&](std::string text) {
    if (const size_t at = text.find("SOCKET"); at != std::string::npos) text.replace(at, 6, socket);
    return text;
  };
  OneReplyListener listener(socket, c.reply);
  ASSERT_TRUE(listener.listening()) << std::strerror(errno);
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(place(a));
  const ProcessOutcome run =
      testing::RunInProcess(ctl::CtlCommand, "trombulato-ctl", args, dir.path,
                            {"TROMBULATO_SOCKET=" + (c.variable ? socket : "/nowhere/control")});
  EXPECT_EQ(listener.request(), c.request);
  EXPECT_EQ(run.status, c.status);
  if (c.out != nullptr) {
    EXPECT_EQ(run.out, c.out);
  } else {
    ASSERT_TRUE(run.out.ends_with("}\n")) << run.out;
    const nlohmann::json j = nlohmann::json::parse(run.out);
    EXPECT_EQ(j["ms"], 4021);
    EXPECT_EQ(j["order"], 1);
    EXPECT_EQ(j["line"], 8);
    ASSERT_EQ(j["channels"].size(), 2u);
    EXPECT_EQ(j["channels"][0]["period"], 428);
    EXPECT_EQ(j["channels"][1]["channel"], 1);
  }
  if (*c.err == '\0') {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_NE(run.err.find(place(c.err)), std::string::npos) << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, CtlExchange,
    ::testing::Values(
        ExchangeCase{"Status",
                     {"status"},
                     kStatus,
                     "status\n",
                     0,
                     "ms=4021 pos=2 row=9 speed=6 "
                     "c0=428,63,1,1,0 c1=0,0,0,0,0 order=1 line=8\n",
                     ""},
        ExchangeCase{"SocketGiven",
                     {"--socket", "SOCKET", "gain", "-6"},
                     "gain -6 dB",
                     "gain -6\n",
                     0,
                     "gain -6 dB\n",
                     "",
                     false},
        ExchangeCase{"StatusAsJson", {"status", "--json"}, kStatus, "status\n", 0, nullptr, ""},
        ExchangeCase{"ErrorReply",
                     {"effect", "9"},
                     "error no effect 9",
                     "effect 9\n",
                     1,
                     "error no effect 9\n",
                     ""},
        ExchangeCase{"ErrorReplyAsJson",
                     {"--json", "status"},
                     "error no music is playing: it was stopped",
                     "status\n",
                     1,
                     "{\"error\":\"no music is playing: it was stopped\"}\n",
                     ""},
        ExchangeCase{"QuietReply", {"-q", "pause"}, "paused", "pause\n", 0, "", ""},
        ExchangeCase{"QuietErrorReply",
                     {"-q", "effect", "9"},
                     "error no effect 9",
                     "effect 9\n",
                     1,
                     "error no effect 9\n",
                     ""},
        ExchangeCase{"Verbose",
                     {"-v", "resume"},
                     "resumed",
                     "resume\n",
                     0,
                     "resumed\n",
                     "trombulato-ctl: asking SOCKET: resume\n"},
        ExchangeCase{"NoReply",
                     {"stop"},
                     std::nullopt,
                     "stop\n",
                     2,
                     "",
                     "trombulato-ctl: no reply from SOCKET: the connection closed without a "
                     "reply\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trombulato
