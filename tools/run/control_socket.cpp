#include "tools/run/control_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "tools/common/control_protocol.h"
#include "tools/run/socket_folder.h"

namespace trombulato::run {
namespace {

constexpr char kSocketName[] = "control";
// Past this a new client takes the place of the one that has been silent longest, so that clients
// that send nothing cannot keep out one that asks.
constexpr size_t kMostClients = 32;
constexpr size_t kReadPiece = 4096;
constexpr size_t kRepliesHeld = 4096;  // past this a client is not read until it takes them

}  // namespace

struct ControlSocket::Client {
  int fd = -1;
  // When it came, or last sent something.
  std::chrono::steady_clock::time_point heard;
  std::string in;         // the start of a line not ended yet
  bool dropping = false;  // inside a line too long: its rest is not read as a request
  std::string out;        // replies not written yet
  bool ended = false;     // the client sent all it will send
  bool broken = false;    // a read or write failed: let go
};

ControlSocket::ControlSocket(Answer answer) : answer_(std::move(answer)) {}

ControlSocket::~ControlSocket() {
  Close();
}

bool ControlSocket::Open(std::string* why) {
  std::vector<std::string> bases;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') bases.push_back(runtime);
  const char* temporary = std::getenv("TMPDIR");
  bases.push_back(temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp");
  if (bases.back() != "/tmp") bases.push_back("/tmp");
  // A socket's path has room for 107 bytes: a folder whose path is longer is passed over.
  constexpr size_t kRoom = sizeof(sockaddr_un::sun_path) - 1;
  std::erase_if(bases, [](const std::string& base) {
    return base.size() + std::strlen("/trombulato-XXXXXX/") + std::strlen(kSocketName) > kRoom;
  });
  // What runs killed outright left behind goes first.
  for (const std::string& base : bases) SweepEndedRuns(base, kSocketName);
  int error = 0;
  for (const std::string& base : bases) {
    if (MakeHeldFolder(base, &folder_, &error)) break;
  }
  if (folder_.path.empty()) {
    *why = std::string("cannot make a folder for the control socket: ") +
           (error != 0 ? std::strerror(error) : "every temporary folder's path is too long");
    return false;
  }
  path_ = folder_.path + "/" + kSocketName;
  listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  // Made with no rights for others: the folder keeps them out already, the socket says so too.
  const mode_t mask = umask(0077);
  const bool bound = listener_ >= 0 && bind(listener_, reinterpret_cast<const sockaddr*>(&address),
                                            sizeof address) == 0;
  umask(mask);
  if (!bound || listen(listener_, SOMAXCONN) != 0) {
    *why = std::string("cannot open the control socket ") + path_ + ": " + std::strerror(errno);
    Close();
    return false;
  }
  return true;
}

void ControlSocket::AddPollEntries(std::vector<pollfd>& entries) const {
  if (listener_ < 0) return;
  entries.push_back({listener_, POLLIN, 0});  // with every slot taken too: see Accept
  for (const auto& c : clients_) {
    short events = 0;
    if (!c->ended && c->out.size() < kRepliesHeld) events |= POLLIN;
    if (!c->out.empty()) events |= POLLOUT;
    entries.push_back({c->fd, events, 0});
  }
}

void ControlSocket::Serve(const pollfd* entries, size_t count) {
  if (listener_ < 0 || count == 0) return;
  // The entries follow the clients as they were when they were made.
  for (size_t i = 1; i < count && i - 1 < clients_.size(); ++i) {
    Client& c = *clients_[i - 1];
    if (entries[i].fd != c.fd) continue;
    if (entries[i].revents & (POLLIN | POLLHUP | POLLERR)) Read(c);
    if (!c.out.empty()) Write(c);
  }
  std::erase_if(clients_, [](const std::unique_ptr<Client>& c) {
    const bool done = c->broken || (c->ended && c->out.empty());
    if (done) close(c->fd);
    return done;
  });
  if (entries[0].revents & POLLIN) Accept();
}

void ControlSocket::Accept() {
  // The clients there before this call have had a round to be read in; only they make room, so
  // that a newcomer's request is always read before it can be let go.
  size_t older = clients_.size();
  while (clients_.size() < kMostClients || older > 0) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // none waits (or the client went away already)
    if (clients_.size() >= kMostClients) {
      const auto longestSilent =
          std::min_element(clients_.begin(), clients_.begin() + static_cast<long>(older),
                           [](const auto& a, const auto& b) { return a->heard < b->heard; });
      close((*longestSilent)->fd);
      clients_.erase(longestSilent);
      --older;
    }
    auto c = std::make_unique<Client>();
    c->fd = fd;
    c->heard = std::chrono::steady_clock::now();
    clients_.push_back(std::move(c));
  }
}

void ControlSocket::Read(Client& c) {
  char piece[kReadPiece];
  const ssize_t n = recv(c.fd, piece, sizeof piece, 0);
  if (n < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.broken = true;
    return;
  }
  c.heard = std::chrono::steady_clock::now();
  if (n == 0) {
    // The last line may come without its line end.
    if (!c.in.empty() && !c.dropping) Take(c, c.in);
    c.in.clear();
    c.ended = true;
    return;
  }
  std::string_view rest(piece, static_cast<size_t>(n));
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view part = rest.substr(0, end);
    if (!c.dropping) {
      c.in.append(part);
      // The limit counts neither the line end nor a carriage return before it; while the line
      // end has not come, the last byte held may be that carriage return.
      const size_t limit = tools::kLongestRequest + (end == std::string_view::npos ? 1 : 0);
      std::string_view line = c.in;
      if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
      if (line.size() > limit) {
        c.out += std::string(tools::kErrorReply) + " the line is longer than " +
                 std::to_string(tools::kLongestRequest) + " bytes\n";
        c.in.clear();
        c.dropping = end == std::string_view::npos;
      } else if (end != std::string_view::npos) {
        Take(c, line);
        c.in.clear();
      }
    } else if (end != std::string_view::npos) {
      c.dropping = false;  // the long line's end: what follows is a new line
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
}

void ControlSocket::Take(Client& c, std::string_view line) {
  std::string reply = answer_(line);
  c.out += reply;
  c.out += '\n';
}

void ControlSocket::Write(Client& c) {
  const ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.broken = true;
    return;
  }
  c.out.erase(0, static_cast<size_t>(n));
}

void ControlSocket::Close() {
  for (const auto& c : clients_) close(c->fd);
  clients_.clear();
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
  RemoveHeldFolder(&folder_, kSocketName);
  path_.clear();
}

}  // namespace trombulato::run
