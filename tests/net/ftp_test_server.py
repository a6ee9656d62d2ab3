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
  drop90      the first download of a file in a session that starts at byte 0 loses its
              data connection after 90 % of the file ("426"); the rest is served after REST
  dropcontrol the same, and the control connection is closed too, without a reply
  drophalf    every download sends half of what is left (rounded up), then loses its data
              connection
  norest      as drop90, and REST is not understood
  norestdrop  REST is not understood, and every download loses its data connection after
              half the file: no attempt ever gets further than the one before
  dropforever the first download of a file in a session loses its data connection after half
              the file, every later one at once
  nomdtm      MDTM is not understood
  idle        a control connection idle for one second is closed ("421"); the first
              connection of all gets "421" like refuseonce
  restless    REST is not understood; nothing else is wrong
  droprest    a download that starts after REST loses its data connection after 1000 bytes
              ("426"), unless it continues one that was cut so
  restdamage  a download that starts after REST sends its first byte changed
  witness     an ordinary server that logs the verb of every command it receives
              ("witness: USER"), never an argument
TLS kinds (pyftpdlib's TLS handler with Debian's python3-openssl; AUTH TLS, PBSZ, PROT),
their certificates from --tls-dir (made there by tls_certificates.py when missing):
  tls         certificate of the tests' authority for 127.0.0.1; plain FTP allowed too
  tlsonly     the same, and neither the login nor a data connection without TLS
  tlsreuse    the same, and a data connection that does not resume the control
              connection's TLS session is refused ("522", as vsftpd's require_ssl_reuse)
  tlsnoreuse  as tlsreuse, but data connections can never resume (their TLS context is
              another one): every transfer is refused with "522"
  tlsdrop90, tlsidle   drop90 and idle over TLS
  tlsinject   answers AUTH TLS with "234" and, in the same packet, a plain-text "230" that a
              careless client would read as protected
  tlsothername, tlsexpired, tlsselfsigned   TLS with the certificate for another name, an
              expired one, a self-signed one

Besides the install folder, DIR/release/ holds folders for the release check, each with
zorn_ERP10.Zip and ZipLib190.dll (and signed/ also unlisted.bin): signed (list and signature
by the release key), numbered (the same, the list carrying "# release 7"), tampered (the
archive differs from its listed digest), badsig (a line added to the list after signing),
foreign (signed by another key), unsigned (no signature), nolist (no list), damaged (a
signed list with a broken line). DIR/release-key.txt holds the
release key as `ReleaseKey=` takes it (base64 of the DER public key). Needs openssl.
With --log FILE every transfer is logged there ("RETR ... completed=... bytes=N").
"""
import argparse
import io
import logging
import os
import shutil
import socket
import subprocess
import tempfile

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import (ActiveDTP, DTPHandler, FTPHandler, ThrottledDTPHandler,
                                TLS_DTPHandler, TLS_FTPHandler)
from pyftpdlib.ioloop import IOLoop
from pyftpdlib.servers import FTPServer
from OpenSSL import SSL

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


RELEASE_FILES = {
    "zorn_ERP10.Zip": pattern(300000),
    "ZipLib190.dll": pattern(5000)[::-1],
}
LIST, SIGNATURE = "zorn_Install.sha256", "zorn_Install.sha256.sig"


def openssl(*args, data=None):
    return subprocess.run(["openssl", *args], input=data, check=True,
                          capture_output=True).stdout


def new_key(path):
    openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", path)
    return path


def public_key_text(key):
    """The key as the deployment file's ReleaseKey= takes it."""
    import base64
    return base64.b64encode(openssl("pkey", "-in", key, "-pubout", "-outform", "DER")).decode()


def sign(key, data):
    return openssl("dgst", "-sha256", "-sign", key, data=data)


def digest_list(files):
    import hashlib
    return "".join("%s  %s\n" % (hashlib.sha256(data).hexdigest(), name)
                   for name, data in files.items()).encode()


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def fill_release(root):
    keys = tempfile.mkdtemp()
    try:
        key = new_key(os.path.join(keys, "release.pem"))
        foreign = new_key(os.path.join(keys, "foreign.pem"))
        with open(os.path.join(root, "release-key.txt"), "w") as f:
            f.write(public_key_text(key) + "\n")
        good = digest_list(RELEASE_FILES)
        flipped = bytearray(RELEASE_FILES["zorn_ERP10.Zip"])
        flipped[len(flipped) // 2] ^= 1
        extra = b"0" * 64 + b"  other.bin\n"
        numbered = b"# release 7\n" + good
        folders = {
            "signed": (RELEASE_FILES, good, sign(key, good)),
            "numbered": (RELEASE_FILES, numbered, sign(key, numbered)),
            "tampered": (dict(RELEASE_FILES, **{"zorn_ERP10.Zip": bytes(flipped)}), good,
                         sign(key, good)),
            "badsig": (RELEASE_FILES, good + extra, sign(key, good)),
            "foreign": (RELEASE_FILES, good, sign(foreign, good)),
            "unsigned": (RELEASE_FILES, good, None),
            "nolist": (RELEASE_FILES, None, None),
            "damaged": (RELEASE_FILES, good + b"not a digest line\n",
                        sign(key, good + b"not a digest line\n")),
        }
        for name, (files, listing, signature) in folders.items():
            folder = os.path.join(root, "release", name)
            for file, data in files.items():
                write(folder, file, data)
            if listing is not None:
                write(folder, LIST, listing)
            if signature is not None:
                write(folder, SIGNATURE, signature)
        write(os.path.join(root, "release", "signed"), "unlisted.bin", b"not in the list")
    finally:
        shutil.rmtree(keys)


def fill(root):
    folder = os.path.join(root, INSTALL_DIR)
    os.makedirs(folder, exist_ok=True)
    for name, data in FILES.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    fill_release(root)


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
        if not type(self).refused:  # once for each kind of server
            type(self).refused = True
            self.respond("421 Service not available, try again later.")
            self.close_when_done()
            return
        super().handle()


class WrongLengthFS(AbstractedFS):
    """Files opened for a download hold what the handler's wrong_length makes of them (given
    the bytes and the position REST asked for)."""

    def open(self, filename, mode):
        f = super().open(filename, mode)
        if "r" not in mode or self.cmd_channel.wrong_length is None:
            return f
        with f:
            data = self.cmd_channel.wrong_length(f.read(), self.cmd_channel.rest_start)
        copy = io.BytesIO(data)
        copy.name = filename
        return copy


class DroppingDTP(DTPHandler):
    """Loses the data connection once the handler's drop_after bytes are sent."""
    dropping = False

    def send(self, data):
        limit = getattr(self.cmd_channel, "drop_after", None)
        if limit is None or self.receive:
            return super().send(data)
        left = limit - self.tot_bytes_sent
        if left <= 0:
            if not self.dropping:
                self.dropping = True
                self.ioloop.call_later(0, self.drop)
            return 0
        return super().send(data[:left])

    def drop(self):
        channel = self.cmd_channel
        channel.drop_after = None
        if channel.drop_control:
            self._resp = None
            self.close()
            channel.close()
        else:
            self._resp = ("426 Connection dropped; transfer aborted.", logging.info)
            self.close()


class FaultyHandler(FTPHandler):
    """Downloads with a fault, as the kind's attributes say: wrong_length changes what a
    download sends (announce_size: the opening reply names the true size); drop_rule says
    after how many bytes the data connection is lost (drop_control: the control connection
    too)."""
    abstracted_fs = WrongLengthFS
    dtp_handler = DroppingDTP
    use_sendfile = False
    wrong_length = None
    announce_size = False
    announced = None
    drop_rule = None
    drop_control = False
    drop_after = None
    rest_start = 0

    def ftp_RETR(self, file):
        self.rest_start = self._restart_position  # pyftpdlib resets it before opening the file
        try:
            size = os.path.getsize(file)
        except OSError:
            size = None
        self.announced = (os.path.basename(file), size) if size is not None else None
        if self.drop_rule:
            dropped = self.__dict__.setdefault("dropped", set())
            self.drop_after = self.drop_rule(dropped, file, size or 0, self._restart_position)
        return super().ftp_RETR(file)

    def respond(self, resp, logfun=logging.debug):
        if self.announce_size and self.announced and resp[:4] in ("150 ", "125 "):
            resp = "%s Opening BINARY mode data connection for %s (%d bytes)." % (
                resp[:3], *self.announced)
            self.announced = None
        return super().respond(resp, logfun)


# Files below 1 KiB (a release's digest list and signature) are never dropped.
def drop_at_90(dropped, file, size, start):
    if start != 0 or file in dropped or size < 1024:
        return None
    dropped.add(file)
    return size * 9 // 10


def drop_at_half(dropped, file, size, start):
    left = size - start
    return (left + 1) // 2 if left > 1 else None


def drop_at_half_always(dropped, file, size, start):
    return size // 2 if size >= 1024 else None


def drop_forever(dropped, file, size, start):
    if file in dropped:
        return 0
    dropped.add(file)
    return size // 2


def drop_after_rest(dropped, file, size, start):
    if start == 0 or (file, start - 1000) in dropped:  # not when it continues a cut one
        return None
    dropped.add((file, start))
    return 1000


DROPPING = {"dropforever": drop_forever, "drop90": drop_at_90, "dropcontrol": drop_at_90, "norest": drop_at_90,
            "drophalf": drop_at_half, "norestdrop": drop_at_half_always, "droprest": drop_after_rest}


class IdleHandler(RefuseOnceHandler):
    timeout = 1  # pyftpdlib's own idle limit: "421 Control connection timed out."


def first_byte_after_rest_changed(data, start):
    if start == 0 or start >= len(data):
        return data
    return data[:start] + bytes([data[start] ^ 0x5A]) + data[start + 1:]


WRONG_LENGTH = {
    "short": lambda data, start: data[:len(data) // 2],
    "overlong": lambda data, start: data + pattern(1000),
    "shortunsized": lambda data, start: data[:len(data) // 2],
    "restdamage": first_byte_after_rest_changed,
}


def without(commands, name):
    return {k: v for k, v in commands.items() if k != name}


class WitnessHandler(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        logging.info("witness: %s", cmd)
        return super().pre_process_command(line, cmd, arg)


class TlsDTP(TLS_DTPHandler):
    """pyftpdlib closes a data connection that is readable before its transfer starts, and so
    cuts off a client that starts the data connection's TLS at once (curl does so; others
    wait for the transfer command's reply): a handshake in progress is read."""

    def readable(self):
        return self._ssl_accepting or super().readable()

    def handle_close(self):
        if not self._initialized:  # gone before a transfer began: nothing to answer for
            return self.close()
        return super().handle_close()


class ReuseRequiredDTP(TlsDTP):
    """Refuses a data connection whose TLS does not resume the control connection's session,
    as vsftpd does by default. The control connection's data_ssl_context, when set, serves
    the data connections instead of its own context."""

    def secure_connection(self, ssl_context):
        super().secure_connection(self.cmd_channel.data_ssl_context or ssl_context)

    def handle_ssl_established(self):
        if not SSL._lib.SSL_session_reused(self.socket._ssl):
            logging.info("data connection without session reuse refused")
            self._resp = ("522 SSL connection failed: session reuse required", logging.info)
            self.close()
            return
        super().handle_ssl_established()


class DroppingTlsDTP(DroppingDTP, TlsDTP):
    pass


class InjectingHandler(TLS_FTPHandler):
    def ftp_AUTH(self, line):
        self.push("234 AUTH TLS successful.\r\n230 Login successful.\r\n")
        self.secure_connection(self.ssl_context)


def tls_handler(kind, tls_dir, base):
    """The TLS handler of the kind over base's behaviour."""
    certificate = {"tlsothername": "othername", "tlsexpired": "expired",
                   "tlsselfsigned": "selfsigned"}.get(kind, "good")
    attrs = {"certfile": os.path.join(tls_dir, certificate + ".pem"),
             "keyfile": os.path.join(tls_dir, certificate + ".key"),
             "ssl_context": None, "data_ssl_context": None, "dtp_handler": TlsDTP}
    if kind == "tlsonly":
        attrs.update(tls_control_required=True, tls_data_required=True)
    if kind in ("tlsreuse", "tlsnoreuse"):
        attrs["dtp_handler"] = ReuseRequiredDTP
    if kind == "tlsnoreuse":
        context = SSL.Context(SSL.TLS_METHOD)
        context.use_certificate_chain_file(attrs["certfile"])
        context.use_privatekey_file(attrs["keyfile"])
        context.set_options(SSL.OP_NO_TICKET)
        context.set_session_cache_mode(SSL.SESS_CACHE_OFF)
        attrs["data_ssl_context"] = context
    if issubclass(base.dtp_handler, DroppingDTP):
        attrs["dtp_handler"] = DroppingTlsDTP
    if kind == "tlsinject":
        base = InjectingHandler
    bases = (TLS_FTPHandler,) if base is FTPHandler else (base, TLS_FTPHandler)
    handler = type("Handler_" + kind, bases, attrs)
    handler.get_ssl_context()  # one context for all connections: sessions resume across them
    return handler


# TLS kinds that behave as another kind does, over TLS.
TLS_OVER = {"tlsdrop90": "drop90", "tlsidle": "idle"}


def handler_for(kind, authorizer, tls_dir=None):
    if kind in TLS_OVER:
        return tls_handler(kind, tls_dir, handler_for(TLS_OVER[kind], authorizer))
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
        if kind not in ("short", "restdamage"):
            attrs["proto_cmds"] = without(FTPHandler.proto_cmds, "SIZE")
    elif kind in DROPPING:
        attrs["drop_rule"] = staticmethod(DROPPING[kind])
        attrs["drop_control"] = kind == "dropcontrol"
        if kind in ("norest", "norestdrop"):
            attrs["proto_cmds"] = without(FTPHandler.proto_cmds, "REST")
    elif kind == "nomdtm":
        attrs["proto_cmds"] = without(FTPHandler.proto_cmds, "MDTM")
    elif kind == "restless":
        attrs["proto_cmds"] = without(FTPHandler.proto_cmds, "REST")
    base = FTPHandler
    if kind == "refuseonce":
        base = RefuseOnceHandler
    elif kind == "idle":
        base = IdleHandler
    elif kind in DROPPING or kind in WRONG_LENGTH:
        base = FaultyHandler
    elif kind == "witness":
        base = WitnessHandler
    if kind.startswith("tls"):
        base = tls_handler(kind, tls_dir, base)
    return type("Handler_" + kind, (base,), attrs)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--ports-file", required=True)
    ap.add_argument("--kinds", default="plain,throttled,nosize,nopasv,masquerade,intruder,"
                                        "refuseonce,refused,silent,short,overlong,shortunsized,"
                                        "drop90,dropcontrol,drophalf,dropforever,norest,norestdrop,nomdtm,"
                                        "idle,witness,tls,tlsonly,tlsreuse,tlsnoreuse,tlsdrop90,tlsidle,"
                                        "tlsinject,tlsothername,tlsexpired,tlsselfsigned,"
                                        "restless,droprest,restdamage")
    ap.add_argument("--no-files", action="store_true")
    ap.add_argument("--tls-dir", help="the TLS kinds' certificates (made there when missing)")
    ap.add_argument("--log")
    a = ap.parse_args()
    if a.log:
        logging.basicConfig(filename=a.log, level=logging.INFO,
                            format="%(asctime)s %(message)s")
    else:
        logging.basicConfig(level=logging.ERROR)
    if not a.no_files:
        fill(a.root)
    authorizer = DummyAuthorizer()
    authorizer.add_user(USER, PASSWORD, a.root, perm="elr")
    kinds = a.kinds.split(",")
    tls_dir = a.tls_dir or os.path.join(a.root, "tls")
    if any(k.startswith("tls") for k in kinds) and not os.path.exists(
            os.path.join(tls_dir, "good.pem")):
        import tls_certificates
        tls_certificates.make(tls_dir)

    ports = []
    keep = []  # raw sockets of the refused and silent kinds
    for kind in kinds:
        if kind in ("refused", "silent"):
            s = socket.socket()
            s.bind(("127.0.0.1", 0))
            if kind == "silent":
                s.listen(16)
            keep.append(s)
            port = s.getsockname()[1]
        else:
            server = FTPServer(("127.0.0.1", 0), handler_for(kind, authorizer, tls_dir))
            port = server.socket.getsockname()[1]
        ports.append("%s=%d" % (kind, port))

    temp = a.ports_file + ".tmp"
    with open(temp, "w") as f:
        f.write(" ".join(ports) + "\n")
    os.replace(temp, a.ports_file)
    # Timers (the idle limit) are looked at between waits of at most 0.2 s.
    IOLoop.instance().loop(timeout=0.2)


if __name__ == "__main__":
    main()
