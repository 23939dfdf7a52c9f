#pragma once
// The control channel's listening end: a Unix stream socket, readable and writable by this user
// only, in a fresh folder of mode 0700 (in $XDG_RUNTIME_DIR when it is set, else in the system's
// temporary folder), removed with the folder when the channel closes (those that runs killed
// outright left are swept when the next opens). Clients are served in turn from one event loop:
// each line a client sends is answered with one line; a line longer than kLongestRequest bytes is
// answered with an error and dropped, and a client that does not read its replies is not read
// from until it does. With every client slot taken, a newcomer takes the place of the client
// that has been silent longest.

#include <poll.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/run/socket_folder.h"

namespace trombulato::run {

class ControlSocket {
 public:
  // The reply to one request line (without the line end).
  using Answer = std::function<std::string(std::string_view line)>;

  explicit ControlSocket(Answer answer);
  ~ControlSocket();  // Close
  ControlSocket(const ControlSocket&) = delete;
  ControlSocket& operator=(const ControlSocket&) = delete;

  // False with the system's reason.
  bool Open(std::string* why);
  const std::string& path() const { return path_; }

  // The descriptors to wait for, appended; Serve takes the same entries back after poll.
  void AddPollEntries(std::vector<pollfd>& entries) const;
  void Serve(const pollfd* entries, size_t count);

  // Every client let go, the socket and its folder removed.
  void Close();

 private:
  struct Client;
  void Accept();
  void Read(Client& client);
  void Write(Client& client);
  void Take(Client& client, std::string_view line);

  Answer answer_;
  HeldFolder folder_;
  std::string path_;
  int listener_ = -1;
  std::vector<std::unique_ptr<Client>> clients_;
};

}  // namespace trombulato::run
