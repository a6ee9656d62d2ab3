#!/usr/bin/python3
"""A small HTTP proxy as an office network has one, for the installer's customer check.

Forwards plain GETs (absolute addresses) and tunnels CONNECT, and logs one line per request
("GET http://host:port/path", "CONNECT host:port", with " 407" when it asked for a sign-in).
It reaches only this machine: --map NAME=ADDRESS sends a host name that resolves nowhere else
(e.g. custinfo.proxy-only.test) to an address of 127.0.0.0/8; any other host but a loopback
address is answered 502. GET /proxy.pac, asked of the proxy itself, answers a configuration
script that names this proxy for every address. With --challenge SCHEME (repeatable: Basic,
NTLM, Negotiate) every request is answered 407 with those schemes, as a proxy whose sign-in
this PC never passes.
Listens on 127.0.0.1; port 0 (the default) takes a free port, written to --port-file. Stop it
by its PID (SIGTERM).
"""
import argparse
import ipaddress
import os
import select
import signal
import socket
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

TIMEOUT = 30  # seconds a forwarded connection may stay silent


def loopback_address(host, mapping):
    """The loopback address a host name or address stands for, or None."""
    address = mapping.get(host.lower(), "127.0.0.1" if host.lower() == "localhost" else host)
    try:
        return address if ipaddress.ip_address(address).is_loopback else None
    except ValueError:
        return None


def make_handler(mapping, challenges, log_path):
    log_lock = threading.Lock()

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, format, *args):  # quiet; requests go to --log
            pass

        def record(self, line):
            if log_path:
                with log_lock, open(log_path, "a", encoding="utf-8") as log:
                    log.write(line + "\n")

        def reply(self, status, headers=()):
            body = f"{status}\n".encode()
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def send_script(self):
            """The configuration script that names this proxy for every address."""
            port = self.server.server_address[1]
            body = ("function FindProxyForURL(url, host) {\n"
                    f"  return \"PROXY 127.0.0.1:{port}\";\n}}\n").encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/x-ns-proxy-autoconfig")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def challenged(self, request):
            """Answers 407 when the proxy asks every request for a sign-in."""
            if not challenges:
                return False
            self.record(f"{request} 407"
                        + (" (with a sign-in)" if "Proxy-Authorization" in self.headers else ""))
            self.reply(407, [("Proxy-Authenticate", scheme) for scheme in challenges])
            return True

        def do_GET(self):
            if self.path == "/proxy.pac":  # asked of the proxy itself, not through it
                self.record("GET /proxy.pac")
                self.send_script()
                return
            url = urllib.parse.urlsplit(self.path)
            if url.scheme != "http" or not url.hostname:
                self.reply(400)
                return
            if self.challenged(f"GET {self.path}"):
                return
            self.record(f"GET {self.path}")
            address = loopback_address(url.hostname, mapping)
            if address is None:
                self.reply(502)
                return
            target = url.path + (f"?{url.query}" if url.query else "")
            headers = "".join(f"{name}: {value}\r\n" for name, value in self.headers.items()
                              if name.lower() not in ("proxy-connection", "connection",
                                                      "proxy-authorization"))
            with socket.create_connection((address, url.port or 80), timeout=TIMEOUT) as server:
                server.sendall(f"GET {target} HTTP/1.1\r\n{headers}Connection: close\r\n\r\n"
                               .encode("latin-1"))
                # The server closes after its answer: relay it as it is, then close too.
                self.close_connection = True
                while True:
                    data = server.recv(65536)
                    if not data:
                        break
                    self.wfile.write(data)

        def do_CONNECT(self):
            host, _, port = self.path.rpartition(":")
            if self.challenged(f"CONNECT {self.path}"):
                return
            self.record(f"CONNECT {self.path}")
            address = loopback_address(host.strip("[]"), mapping)
            if address is None or not port.isdigit():
                self.reply(502)
                return
            server = socket.create_connection((address, int(port)), timeout=TIMEOUT)
            with server:
                self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
                self.wfile.flush()
                self.close_connection = True
                client = self.connection
                while True:
                    ready, _, _ = select.select([client, server], [], [], TIMEOUT)
                    if not ready:
                        return
                    for side in ready:
                        data = side.recv(65536)
                        if not data:
                            return
                        (server if side is client else client).sendall(data)

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    parser.add_argument("--log")
    parser.add_argument("--map", action="append", default=[], metavar="NAME=ADDRESS")
    parser.add_argument("--challenge", action="append", default=[], metavar="SCHEME")
    args = parser.parse_args()
    mapping = {}
    for item in args.map:
        name, _, address = item.partition("=")
        if loopback_address(address, {}) is None:
            parser.error(f"--map {item}: the address must be a loopback address")
        mapping[name.lower()] = address
    server = ThreadingHTTPServer(("127.0.0.1", args.port),
                                 make_handler(mapping, args.challenge, args.log))
    server.daemon_threads = True
    port = server.server_address[1]
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as f:
            f.write(f"{port}\n")
        os.replace(args.port_file + ".tmp", args.port_file)
    print(port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
