// The one owner of Winsock: WSAStartup when the object is made, WSACleanup when it goes
// (the system counts the uses, so owners may overlap). The program entry and the tools hold
// one for their whole run; the socket layer keeps one from its first socket to the end of
// the process, the connect probe one per probe. On POSIX systems it does nothing.
#pragma once

namespace zorn::net {

class WinsockSession {
 public:
  WinsockSession();
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;
  ~WinsockSession();

  // Whether the system's sockets can be used (Winsock started, or POSIX).
  bool Started() const { return started_; }
  // The system's error code when it could not be started (0 otherwise).
  int Error() const { return error_; }

 private:
  bool started_ = false;
  int error_ = 0;
};

}  // namespace zorn::net
