#!/usr/bin/python3
"""Demo customer-information service for the installer's login.

Answers GET /OnlineAS/asp/GetCustInfo.asp?ID=<reversed user id> with the customer's record
in the service's reply format: the items joined by "|", encoded as UTF-8, then Base64 in one
run without line breaks. Customers come from a JSON file (see customers.json). Listens on
127.0.0.1; port 0 (the default) takes a free port, which is printed and, with --port-file,
written to a file. With --tls-cert and --tls-key it serves https instead of http. Stop it
by its PID (SIGTERM).
"""
import argparse
import base64
import json
import os
import signal
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PATH = "/OnlineAS/asp/GetCustInfo.asp"


def reply_body(customer, variables):
    """The bytes the service sends for one customer record."""
    if "body" in customer:  # sent as it is (malformed replies)
        return customer["body"].encode("utf-8")
    text = customer["text"] if "text" in customer else "|".join(customer["items"])
    for name, value in variables.items():
        text = text.replace("{" + name + "}", value)
    return base64.b64encode(text.encode("utf-8"))


def make_handler(customers, variables, log_path):
    log_lock = threading.Lock()

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, format, *args):  # quiet; requests go to --log
            pass

        def record(self, reversed_id):
            if not log_path:
                return
            entry = {"path": self.path, "id": reversed_id,
                     "headers": {k: v for k, v in self.headers.items()}}
            with log_lock, open(log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps(entry, ensure_ascii=False) + "\n")

        def send(self, status, body=b"", headers=()):
            self.send_response(status)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            if url.path != PATH:
                self.send(404, b"not found")
                return
            reversed_id = ""
            for part in url.query.split("&"):
                name, _, value = part.partition("=")
                if name == "ID":
                    reversed_id = urllib.parse.unquote(value, errors="replace")
                    break
            self.record(reversed_id)
            customer = customers.get(reversed_id[::-1])
            if customer is None:  # unknown user: an empty record
                self.send(200)
                return
            time.sleep(customer.get("delay", 0))
            status = customer.get("status", 200)
            if status in (301, 302, 303, 307, 308):
                self.send(status, b"", [("Location", customer.get("location", "/"))])
            elif status != 200:
                self.send(status, b"error")
            else:
                self.send(200, reply_body(customer, variables))

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--customers", default=os.path.join(here, "customers.json"))
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file", help="write the port here once listening")
    parser.add_argument("--log", help="append one JSON line per request here")
    parser.add_argument("--var", action="append", default=[], metavar="NAME=VALUE",
                        help="replace {NAME} in the records' texts (e.g. ftp_port=2121)")
    parser.add_argument("--tls-cert", help="serve https with this certificate (PEM)")
    parser.add_argument("--tls-key", help="the certificate's private key (PEM)")
    args = parser.parse_args()

    with open(args.customers, encoding="utf-8") as f:
        customers = {c["id"]: c for c in json.load(f)["customers"]}
    variables = dict(v.split("=", 1) for v in args.var)
    variables.setdefault("ftp_port", "21")

    server = ThreadingHTTPServer(("127.0.0.1", args.port),
                                 make_handler(customers, variables, args.log))
    server.daemon_threads = True
    if args.tls_cert:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(args.tls_cert, args.tls_key)
        server.socket = tls.wrap_socket(server.socket, server_side=True)
    port = server.server_address[1]
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(f"{port}\n")
        os.replace(tmp, args.port_file)
    print(port, flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        server.serve_forever()
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
