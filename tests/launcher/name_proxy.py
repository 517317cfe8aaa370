#!/usr/bin/env python3
"""An HTTP/1.1 forward proxy that alone knows one server name.

    python3 name_proxy.py --name NAME --upstream PORT --log FILE

It listens on 127.0.0.1 (a free port, printed as the first line of its
standard output) and takes requests in absolute form ("GET http://NAME:PORT/path
HTTP/1.1"). Requests for NAME go to 127.0.0.1:PORT (the upstream server),
each client connection over one upstream connection of its own; any other
host is answered 502. A client connection is kept between requests unless
the client asks to close it.

The log (JSON lines, flushed at once) tells:
  {"event": "connect", "conn": N}
  {"event": "request", "conn": N, "method": ..., "host": ..., "path": ...,
   "connection": ...}   (the client's "Connection" header, or null)
"""
import argparse
import http.client
import json
import socketserver
import sys
import threading
import urllib.parse

HOP = {"connection", "keep-alive", "proxy-connection", "transfer-encoding", "te", "trailer", "upgrade",
       "content-length"}


class Log:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8")
        self.lock = threading.Lock()
        self.count = 0

    def connect(self):
        with self.lock:
            self.count += 1
            self.write_locked(event="connect", conn=self.count)
            return self.count

    def write(self, **fields):
        with self.lock:
            self.write_locked(**fields)

    def write_locked(self, **fields):
        self.file.write(json.dumps(fields) + "\n")
        self.file.flush()


def read_head(stream):
    line = stream.readline(65537)
    if not line:
        return None, None
    headers = []
    while True:
        h = stream.readline(65537)
        if h in (b"\r\n", b"\n", b""):
            break
        name, _, value = h.decode("latin-1").partition(":")
        headers.append((name.strip(), value.strip()))
    return line.decode("latin-1").rstrip("\r\n"), headers


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        conn = self.server.log.connect()
        upstream = None
        while True:
            first, headers = read_head(self.rfile)
            if first is None:
                break
            method, target, version = (first.split(" ") + ["", ""])[:3]
            lower = {n.lower(): v for n, v in headers}
            url = urllib.parse.urlsplit(target)
            self.server.log.write(event="request", conn=conn, method=method, host=url.hostname,
                                  path=url.path + ("?" + url.query if url.query else ""),
                                  connection=lower.get("connection"))
            body = self.rfile.read(int(lower.get("content-length", "0") or "0"))
            close = "close" in lower.get("connection", "").lower() or version == "HTTP/1.0"
            if url.hostname != self.server.name:
                self.wfile.write(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
                if close:
                    break
                continue
            if upstream is None:
                upstream = http.client.HTTPConnection("127.0.0.1", self.server.upstream)
            upstream.putrequest(method, url.path + ("?" + url.query if url.query else ""), skip_host=True,
                                skip_accept_encoding=True)
            for name, value in headers:
                if name.lower() not in HOP:
                    upstream.putheader(name, value)
            if body:
                upstream.putheader("Content-Length", str(len(body)))
            upstream.endheaders(body or None)
            answer = upstream.getresponse()
            data = answer.read()
            out = ["HTTP/1.1 %d %s" % (answer.status, answer.reason)]
            out += ["%s: %s" % (n, v) for n, v in answer.getheaders() if n.lower() not in HOP]
            if method != "HEAD" and answer.status not in (204, 304):
                out.append("Content-Length: %d" % len(data))
            if close:
                out.append("Connection: close")
            self.wfile.write(("\r\n".join(out) + "\r\n\r\n").encode("latin-1"))
            if method != "HEAD":
                self.wfile.write(data)
            self.wfile.flush()
            if close:
                break
        if upstream is not None:
            upstream.close()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--name", required=True)
    parser.add_argument("--upstream", type=int, required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    server.name, server.upstream, server.log = args.name, args.upstream, Log(args.log)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
