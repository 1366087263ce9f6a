#!/usr/bin/env python3
"""A local HTTP or HTTPS server for the download tests.

Listens on 127.0.0.1 only, on a port the system picks, and prints
"PORT <n>" once it is ready. It ends by itself when standard input closes
(the test that started it ended) or after --lifetime seconds.

Routes:
  /files/<path>    the file <path> below --root
  /echo            "<method>|<content type>|<user agent>|<accept>|<query>|<body>"
  /short.bin       declares 100 bytes, sends 10 and closes
  /long.bin        declares 10 bytes, sends 100 and closes
  /huge.bin        declares 10^12 bytes
  /negative.bin    declares -5 bytes
  /nolength.txt    a body without a declared length
  /slow.bin        declares 100000 bytes, sends 100 every 20 ms up to all but
                   the last 100 and then waits for the client to go: it
                   never ends by itself, so a test that stops it midway
                   finds it running however slow the machine is
  /redirect        a redirect to /files/hello.txt
  anything else    404
"""
import argparse
import http.server
import os
import ssl
import sys
import threading
import time

SLOW_TOTAL = 100000
SLOW_PIECE = 100
SLOW_PAUSE = 0.02


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    root = "."

    def log_message(self, *args):
        pass

    def send_body(self, body, length=None, content_type="application/octet-stream"):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.end_headers()
        self.wfile.write(body)

    def answer(self, body_in):
        path, _, query = self.path.partition("?")
        if path.startswith("/files/"):
            name = os.path.normpath(path[len("/files/"):])
            full = os.path.join(self.root, name)
            if name.startswith("..") or not os.path.isfile(full):
                self.send_error(404)
                return
            with open(full, "rb") as f:
                data = f.read()
            self.send_body(data, len(data))
        elif path == "/echo":
            text = "|".join([self.command, self.headers.get("Content-Type", ""),
                             self.headers.get("User-Agent", ""), self.headers.get("Accept", ""),
                             query]).encode() + b"|" + body_in
            self.send_body(text, len(text), "text/plain")
        elif path == "/short.bin":
            self.send_body(b"0123456789", 100)
        elif path == "/long.bin":
            self.send_body(b"x" * 100, 10)
        elif path == "/huge.bin":
            self.send_body(b"x" * 10, 10 ** 12)
        elif path == "/negative.bin":
            self.send_body(b"x" * 10, -5)
        elif path == "/nolength.txt":
            self.send_body(b"no length here")
        elif path == "/slow.bin":
            self.send_response(200)
            self.send_header("Content-Length", str(SLOW_TOTAL))
            self.end_headers()
            try:
                for _ in range(SLOW_TOTAL // SLOW_PIECE - 1):
                    self.wfile.write(b"s" * SLOW_PIECE)
                    self.wfile.flush()
                    time.sleep(SLOW_PAUSE)
                # Until the client closes the connection (or the server ends).
                self.rfile.read(1)
            except OSError:
                pass
        elif path == "/redirect":
            self.send_response(302)
            self.send_header("Location", "/files/hello.txt")
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            self.send_error(404)

    def do_GET(self):
        self.answer(b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.answer(self.rfile.read(length))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=".")
    parser.add_argument("--cert", default="")
    parser.add_argument("--lifetime", type=float, default=300)
    args = parser.parse_args()
    Handler.root = args.root
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    deadline = time.monotonic() + args.lifetime

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    while time.monotonic() < deadline:
        time.sleep(0.5)
    os._exit(0)


if __name__ == "__main__":
    main()
