// The system's form of an endpoint, for the two sides of the socket layer (Socket.cpp has
// the one conversion; the sides include the system's headers that define sockaddr_in), and
// the wait that both sides make before a socket call.
#pragma once

#include <functional>

#include "net/Socket.h"

struct sockaddr_in;

namespace zorn::net {

sockaddr_in ToSockaddr(const Endpoint& e);
Endpoint FromSockaddr(const sockaddr_in& a);

// Waits with waitOnce(ms) (true: ready; ms below 0: no limit, 0: only a look) for at most
// timeout_ms (0 or less: no limit). On the
// thread that processes the window's messages the wait goes in short slices with the
// messages processed between them, so that the window answers while the server is slow.
bool WaitKeepingWindowAlive(int timeout_ms, const std::function<bool(int ms)>& waitOnce);

}  // namespace zorn::net
