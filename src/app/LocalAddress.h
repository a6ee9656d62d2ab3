// This computer's addresses and the executable's folder, as the window shows and uses them.
#pragma once

#include <string>

// Winsock, started for the life of the program.
class WinsockSession {
 public:
  WinsockSession();
  ~WinsockSession();
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;

 private:
  bool started_ = false;
};

// The first IPv4 address the network stack reports for this computer, in dotted form (an
// adapter's own address before the loopback address); empty when there is none.
std::u16string LocalIPv4Address();

// The folder of the running executable, with its trailing backslash.
std::u16string ExecutableFolder();
