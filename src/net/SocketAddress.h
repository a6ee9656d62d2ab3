// The system's form of an endpoint, for the two sides of the socket layer (Socket.cpp has
// the one conversion; the sides include the system's headers that define sockaddr_in).
#pragma once

#include "net/Socket.h"

struct sockaddr_in;

namespace zorn::net {

sockaddr_in ToSockaddr(const Endpoint& e);
Endpoint FromSockaddr(const sockaddr_in& a);

}  // namespace zorn::net
