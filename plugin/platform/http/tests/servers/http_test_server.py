#!/usr/bin/env python3
"""Scriptable HTTP/1.1 test server (standard library only).

Listens on 127.0.0.1 at an ephemeral port, prints "PORT <n>" on stdout once
it accepts connections, and runs until stdin is closed or it gets SIGTERM.
With --cert and --key it speaks HTTPS instead.

Every response is scripted by the query string of the request target (the
path only picks the echo):

  path /echo...    the body is the raw request as received: request line,
                   header lines and body, byte for byte (an absolute target
                   "http://host/echo..." counts by its path, so the server can
                   also stand in for a proxy); for HEAD, which has no
                   body, the request head goes into an "X-Request-Head"
                   header instead, each CR LF written as "|"
  status=N         status code (default 200)
  reason=TEXT      reason phrase (default: the standard one); reason= gives none
  statusline=TEXT  the whole status line as given instead (odd forms)
  header=N:V       an extra header line (repeatable)
  body=TEXT        the body (default empty); size=N instead gives N bytes of
                   "abcdefghijklmnopqrstuvwxyz" repeated
  chunked=K        send the body chunked, K bytes per chunk
  nolength=1       no Content-Length: the body ends when the connection closes
  pad=N            about N bytes of extra X-Pad-i header lines
  interim=1        a "100 Continue" block before the response
  location=URL     a Location header
  loop=1           a Location header naming the request's own target
  delay_ms=N       wait before the status line
  piece=B&piece_delay_ms=N   send the body in B-byte pieces, N ms apart
  stall_after=B    send B body bytes, then nothing more (the connection stays
                   open until the client goes); stall_headers=1 sends nothing
  drop_after=B     send B body bytes, then close the connection
  close=1          "Connection: close" and close after the response
  hangup=1         close the connection without any answer
  stall_read=1     read no request body and answer nothing (for about 10 s)

Every response carries "X-Connection: <n>" (the number of the connection,
counted from 1 since start) and "X-Request: <i>" (the request's number on
that connection, from 1).
"""

import argparse
import http
import select
import signal
import socket
import socketserver
import sys
import threading
import time
import urllib.parse

PATTERN = b"abcdefghijklmnopqrstuvwxyz"
MAX_HEAD = 1 << 20
STALL_LIMIT_S = 60.0


def pattern(size):
    reps = size // len(PATTERN) + 1
    return (PATTERN * reps)[:size]


class Counter:
    def __init__(self):
        self.lock = threading.Lock()
        self.value = 0

    def next(self):
        with self.lock:
            self.value += 1
            return self.value


CONNECTIONS = Counter()


class ClientGone(Exception):
    pass


class Handler(socketserver.BaseRequestHandler):
    def setup(self):
        self.sock = self.request
        self.buffer = b""
        self.connection_id = CONNECTIONS.next()
        tls = self.server.tls
        if tls is not None:
            try:
                self.sock.settimeout(10)
                self.sock = tls.wrap_socket(self.sock, server_side=True)
                self.sock.settimeout(None)
            except OSError:  # ssl.SSLError included
                self.sock = None

    def recv_more(self):
        data = self.sock.recv(65536)
        if not data:
            raise ClientGone()
        self.buffer += data

    def read_head(self):
        while not self.buffer:
            self.recv_more()
        if not self.buffer[:1].isalpha():
            # Not HTTP (a TLS hello, say): answer as a plain server would.
            self.send(b"HTTP/1.1 400 Bad Request\r\nConnection: close\r\n"
                      b"Content-Length: 0\r\n\r\n")
            raise ClientGone()
        while b"\r\n\r\n" not in self.buffer:
            if len(self.buffer) > MAX_HEAD:
                raise ClientGone()
            self.recv_more()
        end = self.buffer.index(b"\r\n\r\n") + 4
        head, self.buffer = self.buffer[:end], self.buffer[end:]
        return head

    def read_exact(self, count):
        while len(self.buffer) < count:
            self.recv_more()
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def read_line(self):
        while b"\r\n" not in self.buffer:
            self.recv_more()
        end = self.buffer.index(b"\r\n") + 2
        line, self.buffer = self.buffer[:end], self.buffer[end:]
        return line

    def read_chunked(self):
        raw = b""
        while True:
            line = self.read_line()
            raw += line
            size = int(line.split(b";")[0].strip(), 16)
            if size == 0:
                while True:
                    trailer = self.read_line()
                    raw += trailer
                    if trailer == b"\r\n":
                        return raw
            raw += self.read_exact(size + 2)

    def send(self, data):
        try:
            self.sock.sendall(data)
        except OSError:
            raise ClientGone()

    def wait_for_client_to_leave(self):
        deadline = time.monotonic() + STALL_LIMIT_S
        while time.monotonic() < deadline and not self.server.stopping.is_set():
            ready, _, _ = select.select([self.sock], [], [], 0.05)
            if ready:
                try:
                    if not self.sock.recv(65536):
                        return
                except OSError:
                    return

    def handle(self):
        if self.sock is None:
            return
        index = 0
        try:
            while True:
                head = self.read_head()
                index += 1
                if not self.respond(head, index):
                    break
        except (ClientGone, OSError, ValueError):
            pass
        finally:
            try:
                self.sock.close()
            except OSError:
                pass

    def respond(self, head, index):
        lines = head[:-4].split(b"\r\n")
        method, target, version = lines[0].split(b" ", 2)
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(b":")
            headers[name.strip().lower()] = value.strip()
        if b"stall_read=1" in target:
            # Read no body and answer nothing: the client's sending stalls.
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and not self.server.stopping.is_set():
                time.sleep(0.05)
            return False
        body = b""
        if headers.get(b"transfer-encoding", b"").lower() == b"chunked":
            body = self.read_chunked()
        elif b"content-length" in headers:
            body = self.read_exact(int(headers[b"content-length"]))

        path, _, query = target.partition(b"?")
        if path.startswith(b"http://") or path.startswith(b"https://"):
            # An absolute target, as a client sends it to a proxy.
            rest = path.split(b"://", 1)[1]
            path = b"/" + rest.split(b"/", 1)[1] if b"/" in rest else b"/"
        params = urllib.parse.parse_qs(query.decode("latin-1"), keep_blank_values=True,
                                       encoding="latin-1")

        def param(name, default=None):
            values = params.get(name)
            return values[-1] if values else default

        def number(name, default=0):
            return int(param(name, str(default)))

        status = number("status", 200)
        reason = param("reason")
        if reason is None:
            try:
                reason = http.HTTPStatus(status).phrase
            except ValueError:
                reason = "Status"
        if path.startswith(b"/echo"):
            payload = head + body
        elif param("size") is not None:
            payload = pattern(number("size"))
        else:
            payload = param("body", "").encode("latin-1")

        close = param("close") == "1" or version == b"HTTP/1.0" or \
            headers.get(b"connection", b"").lower() == b"close"
        chunk = number("chunked", 0)
        nolength = param("nolength") == "1"
        if nolength:
            close = True

        out = []
        if param("interim") == "1":
            out.append(b"HTTP/1.1 100 Continue\r\n\r\n")
        status_line = "HTTP/1.1 %d" % status
        if reason != "":
            status_line += " " + reason
        if param("statusline") is not None:
            status_line = param("statusline")
        out.append(status_line.encode("latin-1") + b"\r\n")
        out.append(b"X-Connection: %d\r\n" % self.connection_id)
        out.append(b"X-Request: %d\r\n" % index)
        for extra in params.get("header", []):
            out.append(extra.encode("latin-1") + b"\r\n")
        if method == b"HEAD" and path.startswith(b"/echo"):
            out.append(b"X-Request-Head: " + head[:-4].replace(b"\r\n", b"|") + b"\r\n")
        if param("location") is not None:
            out.append(b"Location: " + param("location").encode("latin-1") + b"\r\n")
        elif param("loop") == "1":
            out.append(b"Location: " + target + b"\r\n")
        pad = number("pad", 0)
        i = 0
        while pad > 0:
            line = b"X-Pad-%d: %s\r\n" % (i, b"p" * 60)
            out.append(line)
            pad -= len(line)
            i += 1
        if chunk > 0:
            out.append(b"Transfer-Encoding: chunked\r\n")
        elif not nolength:
            out.append(b"Content-Length: %d\r\n" % len(payload))
        if close:
            out.append(b"Connection: close\r\n")
        out.append(b"\r\n")

        delay = number("delay_ms", 0)
        if param("hangup") == "1":
            return False
        if param("stall_headers") == "1":
            self.wait_for_client_to_leave()
            return False
        if delay:
            time.sleep(delay / 1000.0)
        self.send(b"".join(out))
        if method == b"HEAD" or status in (204, 304):
            return not close

        wire = payload
        if chunk > 0:
            pieces = [payload[i:i + chunk] for i in range(0, len(payload), chunk)]
            wire = b"".join(b"%x\r\n%s\r\n" % (len(p), p) for p in pieces) + b"0\r\n\r\n"

        if param("drop_after") is not None:
            self.send(wire[:number("drop_after")])
            try:
                self.sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return False
        if param("stall_after") is not None:
            self.send(wire[:number("stall_after")])
            self.wait_for_client_to_leave()
            return False
        piece = number("piece", 0)
        if piece > 0:
            pause = number("piece_delay_ms", 0) / 1000.0
            for i in range(0, len(wire), piece):
                self.send(wire[i:i + piece])
                if i + piece < len(wire):
                    time.sleep(pause)
        else:
            self.send(wire)
        return not close


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128

    def __init__(self, tls):
        self.tls = tls
        self.stopping = threading.Event()
        super().__init__(("127.0.0.1", 0), Handler)


def main():
    parser = argparse.ArgumentParser(description="Scriptable HTTP/1.1 test server")
    parser.add_argument("--cert", help="PEM certificate chain: serve HTTPS")
    parser.add_argument("--key", help="PEM private key of --cert")
    args = parser.parse_args()
    tls = None
    if args.cert:
        import ssl  # only when needed: it is slow to import
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(args.cert, args.key)
    server = Server(tls)

    def stop(*_):
        server.stopping.set()
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)

    def watch_stdin():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        except OSError:
            pass
        stop()

    threading.Thread(target=watch_stdin, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever(poll_interval=0.1)
    server.server_close()


if __name__ == "__main__":
    main()
