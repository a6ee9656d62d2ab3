#!/usr/bin/env python3
"""The IPv4 addresses of this host's own network interfaces that are up (the loopback
interface aside), one a line, read from the host's kernel: the addresses that Wine reports
to Windows programs. Prints nothing on a host without a network."""
import fcntl
import socket
import struct

SIOCGIFFLAGS, SIOCGIFADDR = 0x8913, 0x8915
IFF_UP, IFF_LOOPBACK = 0x1, 0x8


def host_addresses():
    addresses = []
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        for _, name in socket.if_nameindex():
            request = struct.pack("256s", name.encode()[:15])
            flags = struct.unpack_from("H", fcntl.ioctl(s.fileno(), SIOCGIFFLAGS, request), 16)[0]
            if not flags & IFF_UP or flags & IFF_LOOPBACK:
                continue
            try:
                reply = fcntl.ioctl(s.fileno(), SIOCGIFADDR, request)
            except OSError:  # an interface without an IPv4 address
                continue
            addresses.append(socket.inet_ntoa(reply[20:24]))
    return addresses


if __name__ == "__main__":
    for address in host_addresses():
        print(address)
