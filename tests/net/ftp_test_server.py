#!/usr/bin/python3
"""FTP servers for the FTP tests and benchmarks: pyftpdlib, one process, 127.0.0.1 only.

    ftp_test_server.py --root DIR --ports-file FILE [--kinds plain,silent,...] [--no-files]

Fills DIR with the test files (unless --no-files), starts one server of each kind on a free
port, writes "kind=port kind=port ..." to FILE once every server listens, and serves until
it is killed. Login: user "zorn", password "zorn-pass". Needs Debian's /usr/bin/python3.

Kinds:
  plain       an ordinary server
  throttled   data sent at 256 KiB/s
  nosize      SIZE is not understood
  nopasv      PASV is not understood (EPSV is)
  masquerade  PASV replies name 127.0.0.2 instead of the server's address
  intruder    before each active data connection, a stranger from 127.0.0.2 connects
              to the client's data port and sends "INTRUDER"
  refuseonce  the first connection gets "421" and is closed; later ones are served
  refused     nothing listens: every connection is refused
  silent      connections are taken but never answered
  short       a download sends the first half of the file, then "226 Transfer complete"
  overlong    a download sends the file and 1000 bytes more; SIZE is not understood, but
              the opening reply names the size: "150 ... (N bytes)."
  shortunsized  a download sends half the file; no size is told anywhere (no SIZE)
"""
import argparse
import io
import logging
import os
import socket

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import ActiveDTP, FTPHandler, ThrottledDTPHandler
from pyftpdlib.ioloop import IOLoop
from pyftpdlib.servers import FTPServer

USER, PASSWORD = "zorn", "zorn-pass"
INSTALL_DIR = "ftpdown/ASP/zorn_Install"


# Bytes i = (i * 131 + i / 256) mod 256, repeating every 64 KiB: bare CR and LF bytes all
# through. The tests compute the same sequence.
PATTERN_BLOCK = bytes(((i * 131 + (i >> 8)) & 0xFF) for i in range(65536))


def pattern(size):
    whole, rest = divmod(size, len(PATTERN_BLOCK))
    return PATTERN_BLOCK * whole + PATTERN_BLOCK[:rest]


FILES = {
    "binary.bin": pattern(70000),
    "size1000.bin": pattern(1000),
    "size2000.bin": pattern(2000),
    "big.bin": pattern(8 * 1024 * 1024),
    "empty.bin": b"",
    "한글 파일.txt": "안녕하세요\n".encode("utf-8"),
}


def fill(root):
    folder = os.path.join(root, INSTALL_DIR)
    os.makedirs(folder, exist_ok=True)
    for name, data in FILES.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


class Throttled(ThrottledDTPHandler):
    write_limit = 256 * 1024


class IntruderActiveDTP(ActiveDTP):
    def __init__(self, ip, port, cmd_channel):
        try:
            with socket.create_connection((ip, port), timeout=2,
                                          source_address=("127.0.0.2", 0)) as s:
                s.sendall(b"INTRUDER")
        except OSError:
            pass
        super().__init__(ip, port, cmd_channel)


class RefuseOnceHandler(FTPHandler):
    refused = False

    def handle(self):
        if not RefuseOnceHandler.refused:
            RefuseOnceHandler.refused = True
            self.respond("421 Service not available, try again later.")
            self.close_when_done()
            return
        super().handle()


class WrongLengthFS(AbstractedFS):
    """Files opened for a download hold what the handler's wrong_length makes of them."""

    def open(self, filename, mode):
        f = super().open(filename, mode)
        if "r" not in mode:
            return f
        with f:
            data = self.cmd_channel.wrong_length(f.read())
        copy = io.BytesIO(data)
        copy.name = filename
        return copy


class WrongLengthHandler(FTPHandler):
    """Downloads of the wrong length; the opening reply names the true size when asked."""
    abstracted_fs = WrongLengthFS
    use_sendfile = False
    announce_size = False
    announced = None

    def ftp_RETR(self, file):
        try:
            self.announced = (os.path.basename(file), os.path.getsize(file))
        except OSError:
            self.announced = None
        return super().ftp_RETR(file)

    def respond(self, resp, logfun=logging.debug):
        if self.announce_size and self.announced and resp[:4] in ("150 ", "125 "):
            resp = "%s Opening BINARY mode data connection for %s (%d bytes)." % (
                resp[:3], *self.announced)
            self.announced = None
        return super().respond(resp, logfun)


WRONG_LENGTH = {
    "short": lambda data: data[:len(data) // 2],
    "overlong": lambda data: data + pattern(1000),
    "shortunsized": lambda data: data[:len(data) // 2],
}


def without(commands, name):
    return {k: v for k, v in commands.items() if k != name}


def handler_for(kind, authorizer):
    # A wrong password is answered at once (pyftpdlib waits 3 s by default).
    attrs = {"authorizer": authorizer, "banner": "zorn test server (%s)" % kind,
             "auth_failed_timeout": 0.1}
    if kind == "throttled":
        attrs["dtp_handler"] = Throttled
    elif kind == "nosize":
        attrs["proto_cmds"] = without(FTPHandler.proto_cmds, "SIZE")
    elif kind == "nopasv":
        attrs["proto_cmds"] = without(FTPHandler.proto_cmds, "PASV")
    elif kind == "masquerade":
        attrs["masquerade_address"] = "127.0.0.2"
    elif kind == "intruder":
        attrs["active_dtp"] = IntruderActiveDTP
    elif kind in WRONG_LENGTH:
        attrs["wrong_length"] = staticmethod(WRONG_LENGTH[kind])
        attrs["announce_size"] = kind == "overlong"
        if kind != "short":
            attrs["proto_cmds"] = without(FTPHandler.proto_cmds, "SIZE")
    base = FTPHandler
    if kind == "refuseonce":
        base = RefuseOnceHandler
    elif kind in WRONG_LENGTH:
        base = WrongLengthHandler
    return type("Handler_" + kind, (base,), attrs)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--ports-file", required=True)
    ap.add_argument("--kinds", default="plain,throttled,nosize,nopasv,masquerade,intruder,"
                                        "refuseonce,refused,silent,short,overlong,shortunsized")
    ap.add_argument("--no-files", action="store_true")
    a = ap.parse_args()
    logging.basicConfig(level=logging.ERROR)
    if not a.no_files:
        fill(a.root)
    authorizer = DummyAuthorizer()
    authorizer.add_user(USER, PASSWORD, a.root, perm="elr")

    ports = []
    keep = []  # raw sockets of the refused and silent kinds
    for kind in a.kinds.split(","):
        if kind in ("refused", "silent"):
            s = socket.socket()
            s.bind(("127.0.0.1", 0))
            if kind == "silent":
                s.listen(16)
            keep.append(s)
            port = s.getsockname()[1]
        else:
            server = FTPServer(("127.0.0.1", 0), handler_for(kind, authorizer))
            port = server.socket.getsockname()[1]
        ports.append("%s=%d" % (kind, port))

    temp = a.ports_file + ".tmp"
    with open(temp, "w") as f:
        f.write(" ".join(ports) + "\n")
    os.replace(temp, a.ports_file)
    IOLoop.instance().loop()


if __name__ == "__main__":
    main()
