#!/usr/bin/python3
"""The demo customer's file server: pyftpdlib serving a site folder made by make_site.py.

    ftp_server.py --root DIR --port-file FILE [--user U --password P] [--rate KIB]
                  [--address A ...] [--tls-cert PEM --tls-key PEM] [--send-buffer BYTES]

Listens on one free port at every given address (default 127.0.0.1; the same port on each,
so that a customer record can name an inner and an outer address), writes the port to FILE
once it listens, logs each login with the address it came in on, and serves until killed.
--rate throttles each download to that many KiB/s (0: no limit), so that a person watching
the demo sees the bars move. --send-buffer gives each data connection a send buffer of its
own size (SO_SNDBUF) instead of the system's, which on loopback grows to megabytes: what the
server has put into its buffer counts as sent in its log, also when the client closes the
connection early (a transfer of a byte range), so a benchmark of a modelled link gives the
buffer that link would have.
"""
import argparse
import logging
import socket

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import (FTPHandler, ThrottledDTPHandler, TLS_DTPHandler,
                                TLS_FTPHandler)
from pyftpdlib.ioloop import IOLoop
from pyftpdlib.servers import FTPServer


def listen_all(addresses):
    """Sockets on one port free at every address."""
    for _ in range(50):
        first = socket.socket()
        first.bind((addresses[0], 0))
        port = first.getsockname()[1]
        sockets = [first]
        try:
            for address in addresses[1:]:
                s = socket.socket()
                s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                s.bind((address, port))
                sockets.append(s)
            for s in sockets:
                s.listen(16)
            return port, sockets
        except OSError:
            for s in sockets:
                s.close()
    raise SystemExit("no port free at every address")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--user", default="zornftp")
    parser.add_argument("--password", default="Ftp#Pass1")
    parser.add_argument("--rate", type=int, default=0, help="KiB/s per download, 0: no limit")
    parser.add_argument("--address", action="append", help="listen address (repeatable)")
    parser.add_argument("--log", help="file for the server's log")
    parser.add_argument("--tls-cert", help="the server's certificate (PEM): offer TLS")
    parser.add_argument("--tls-key", help="its private key (PEM)")
    parser.add_argument("--send-buffer", type=int, default=0,
                        help="SO_SNDBUF of each data connection in bytes, 0: the system's")
    parser.add_argument("--idle-timeout", type=float, default=300,
                        help="seconds a control connection may stay idle before the server "
                             "closes it with 421 (pyftpdlib's timeout)")
    args = parser.parse_args()
    logging.basicConfig(filename=args.log, level=logging.INFO,
                        format="%(asctime)s %(message)s")

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elr")

    tls = bool(args.tls_cert)

    class Handler(TLS_FTPHandler if tls else FTPHandler):
        def on_login(self, username):
            logging.info("login %s on %s", username, self.socket.getsockname()[0])
            if getattr(self, "_ssl_established", False):
                logging.info("login %s protected by TLS", username)

    Handler.authorizer = authorizer
    if tls:
        Handler.certfile, Handler.keyfile = args.tls_cert, args.tls_key
    Handler.banner = "zorn demo file server"
    Handler.passive_ports = None
    Handler.timeout = args.idle_timeout
    data_handler = Handler.dtp_handler  # TLS_FTPHandler's own is the TLS one
    if args.rate:
        class Throttled(*((TLS_DTPHandler,) if tls else ()), ThrottledDTPHandler):
            write_limit = args.rate * 1024  # what the server sends
        data_handler = Throttled
    if args.send_buffer:
        class Buffered(data_handler):
            def __init__(self, sock, cmd_channel):
                super().__init__(sock, cmd_channel)
                self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, args.send_buffer)
        data_handler = Buffered
    Handler.dtp_handler = data_handler

    port, sockets = listen_all(args.address or ["127.0.0.1"])
    ioloop = IOLoop()
    servers = [FTPServer(s, Handler, ioloop=ioloop) for s in sockets]
    with open(args.port_file, "w") as f:
        f.write(f"{port}\n")
    try:
        # Timers (the idle limit) are looked at between waits of at most 0.2 s: a blocking wait
        # would miss a limit that falls due while no connection is active.
        ioloop.loop(timeout=0.2)
    finally:
        for server in servers:
            server.close_all()


if __name__ == "__main__":
    main()
