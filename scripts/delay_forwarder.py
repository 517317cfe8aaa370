#!/usr/bin/env python3
"""A TCP forwarder that puts a slow link between an HTTP client and its server.

    python3 scripts/delay_forwarder.py --upstream HOST:PORT --rtt SECONDS
        [--port N] [--late PATH=SECONDS]... [--log FILE]

It listens on 127.0.0.1 (port 0 takes a free port) and prints the port it
took as the first line of its standard output. Every byte is held for half
the round trip in each direction, in the order it came, per connection; a
new connection pays one more round trip (its handshake) before its first
bytes reach the server. With --late, a request for PATH (the path without
its query) is held that many seconds more, and so is what follows it on its
connection.

The log (JSON lines, one object each, flushed at once) tells:
  {"event": "connect", "conn": N, "t": ...}
  {"event": "request", "conn": N, "t": ..., "method": ..., "path": ...,
   "connection": ..., "if_none_match": ..., "if_modified_since": ...}
      when the client sent a request (absent headers are null)
  {"event": "response", "conn": N, "t": ..., "status": ..., "path": ...}
      when the answer's first bytes reach the client
  {"event": "close", "conn": N, "t": ...}
t counts seconds from the forwarder's start; the lines come in the order of
the events, so tests can rely on the order alone.
"""
import argparse
import asyncio
import json
import sys
import time

START = time.monotonic()


def now():
    return time.monotonic() - START


class Log:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8") if path else None

    def write(self, **fields):
        if self.file:
            fields["t"] = round(now(), 4)
            self.file.write(json.dumps(fields) + "\n")
            self.file.flush()


class HttpStream:
    """Finds where HTTP messages begin in one direction of a connection.

    feed() returns the heads that begin in the given bytes, as (first line,
    lower-case header dictionary). Bodies are skipped by Content-Length or
    chunked framing; an answer that has neither runs to the connection's end.
    """

    def __init__(self, answers, requests=None):
        self.answers = answers
        self.requests = requests  # the request methods, to know HEAD answers
        self.buffer = b""
        self.body_left = 0  # bytes of body to skip; -1: until the end
        self.chunked = False

    def feed(self, data):
        self.buffer += data
        heads = []
        while self.buffer:
            if self.body_left == -1:
                self.buffer = b""
            elif self.body_left > 0:
                taken = min(self.body_left, len(self.buffer))
                self.buffer = self.buffer[taken:]
                self.body_left -= taken
            elif self.chunked:
                if not self.skip_chunk():
                    break
            else:
                end = self.buffer.find(b"\r\n\r\n")
                if end < 0:
                    break
                head = self.buffer[:end].decode("latin-1").split("\r\n")
                self.buffer = self.buffer[end + 4:]
                headers = {}
                for line in head[1:]:
                    name, _, value = line.partition(":")
                    headers.setdefault(name.strip().lower(), value.strip())
                heads.append((head[0], headers))
                self.frame_body(head[0], headers)
        return heads

    def frame_body(self, first, headers):
        if self.answers:
            method = self.requests.pop(0) if self.requests else ""
            status = first.split(" ")[1] if " " in first else ""
            if method == "HEAD" or status in ("204", "304") or status.startswith("1"):
                return
        if "chunked" in headers.get("transfer-encoding", "").lower():
            self.chunked = True
        elif "content-length" in headers:
            self.body_left = int(headers["content-length"])
        elif self.answers:
            self.body_left = -1

    def skip_chunk(self):
        end = self.buffer.find(b"\r\n")
        if end < 0:
            return False
        size = int(self.buffer[:end].split(b";")[0] or b"0", 16)
        if size > 0:
            if len(self.buffer) < end + 2 + size + 2:
                return False
            self.buffer = self.buffer[end + 2 + size + 2:]
            return True
        trailer = self.buffer.find(b"\r\n\r\n", end)
        if self.buffer[end:end + 4] == b"\r\n\r\n":
            trailer = end
        if trailer < 0:
            return False
        self.buffer = self.buffer[trailer + 4:]
        self.chunked = False
        return True


class Link:
    def __init__(self, args, log):
        self.args = args
        self.log = log
        self.count = 0

    async def serve(self, client_reader, client_writer):
        self.count += 1
        conn = self.count
        opened = now()
        self.log.write(event="connect", conn=conn)
        try:
            server_reader, server_writer = await asyncio.open_connection(
                self.args.host, self.args.upstream_port)
        except OSError:
            client_writer.close()
            self.log.write(event="close", conn=conn)
            return
        paths = []
        methods = []
        half = self.args.rtt / 2
        up = HttpStream(answers=False)
        down = HttpStream(answers=True, requests=methods)

        def on_request(heads):
            hold = 0.0
            for first, headers in heads:
                parts = first.split(" ")
                method = parts[0]
                path = parts[1] if len(parts) > 1 else ""
                methods.append(method)
                paths.append(path)
                self.log.write(event="request", conn=conn, method=method, path=path,
                               connection=headers.get("connection"),
                               if_none_match=headers.get("if-none-match"),
                               if_modified_since=headers.get("if-modified-since"))
                hold = max(hold, self.args.late.get(path.split("?")[0], 0.0))
            return hold

        def on_answer(heads):
            for first, _ in heads:
                parts = first.split(" ")
                self.log.write(event="response", conn=conn,
                               status=int(parts[1]) if len(parts) > 1 else 0,
                               path=paths.pop(0) if paths else None)

        # The handshake: the client's first bytes reach the server one round
        # trip after the connection was opened, plus the one-way delay.
        first_due = opened + self.args.rtt + half
        await asyncio.gather(
            self.pump(client_reader, server_writer, up, on_request, None, half, first_due),
            self.pump(server_reader, client_writer, down, None, on_answer, half, 0.0))
        self.log.write(event="close", conn=conn)

    async def pump(self, reader, writer, stream, on_read, on_write, delay, first_due):
        """Moves bytes from reader to writer, each chunk held until its due
        time; due times never go back, so the bytes keep their order."""
        queue = asyncio.Queue()

        async def read():
            last_due = first_due
            while True:
                try:
                    data = await reader.read(65536)
                except OSError:
                    data = b""
                heads = stream.feed(data) if data else []
                hold = on_read(heads) if on_read else 0.0
                last_due = max(last_due, now() + delay + hold)
                await queue.put((last_due, data, heads))
                if not data:
                    return

        async def write():
            while True:
                due, data, heads = await queue.get()
                wait = due - now()
                if wait > 0:
                    await asyncio.sleep(wait)
                if not data:
                    break
                if on_write:
                    on_write(heads)
                try:
                    writer.write(data)
                    await writer.drain()
                except OSError:
                    break
            try:
                if writer.can_write_eof():
                    writer.write_eof()
                else:
                    writer.close()
            except OSError:
                pass

        await asyncio.gather(read(), write())


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--upstream", required=True, help="HOST:PORT of the server")
    parser.add_argument("--rtt", type=float, required=True, help="round trip in seconds")
    parser.add_argument("--port", type=int, default=0, help="port to listen on (0: a free one)")
    parser.add_argument("--late", action="append", default=[], metavar="PATH=SECONDS",
                        help="hold requests for PATH that many seconds more")
    parser.add_argument("--log", help="file to append the JSON lines to")
    args = parser.parse_args()
    args.host, _, port = args.upstream.rpartition(":")
    args.upstream_port = int(port)
    late = {}
    for item in args.late:
        path, _, seconds = item.partition("=")
        late["/" + path.lstrip("/")] = float(seconds)
    args.late = late
    return args


async def main():
    args = parse_args()
    link = Link(args, Log(args.log))
    server = await asyncio.start_server(link.serve, "127.0.0.1", args.port)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
