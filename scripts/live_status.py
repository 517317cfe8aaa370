#!/usr/bin/env python3
"""The sample's live status server: a WebSocket server on a loopback port.

    python3 scripts/live_status.py [--tick]

It prints "port N" once it listens, and "client N" when its N-th client has
finished the handshake. Every line it reads from its standard input goes to
every connected client as a text message; with --tick it also sends the time
once a second. A client that connects later gets the last line sent, so it
shows what the others show. Pings are answered. Loopback only; no
extensions, no fragments.
"""
import base64
import hashlib
import socket
import struct
import sys
import threading
import time

GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
clients = []
lock = threading.Lock()
# The last message sent and the number of handshakes so far; both under lock.
last = None
handshakes = 0


def frame(text):
    data = text.encode("utf-8")
    if len(data) < 126:
        head = struct.pack("!BB", 0x81, len(data))
    elif len(data) < 65536:
        head = struct.pack("!BBH", 0x81, 126, len(data))
    else:
        head = struct.pack("!BBQ", 0x81, 127, len(data))
    return head + data


def send_all(text):
    global last
    message = frame(text)
    with lock:
        last = message
        for c in list(clients):
            try:
                c.sendall(message)
            except OSError:
                clients.remove(c)


def serve(conn):
    request = b""
    while b"\r\n\r\n" not in request:
        chunk = conn.recv(4096)
        if not chunk or len(request) > 65536:
            conn.close()
            return
        request += chunk
    key = ""
    for line in request.decode("latin-1").split("\r\n")[1:]:
        name, _, value = line.partition(":")
        if name.strip().lower() == "sec-websocket-key":
            key = value.strip()
    if not key:
        conn.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
        conn.close()
        return
    accept = base64.b64encode(hashlib.sha1((key + GUID).encode()).digest()).decode()
    conn.sendall(("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Accept: " + accept + "\r\n\r\n").encode())
    global handshakes
    with lock:
        # Under the lock, so that no line sent meanwhile comes before the
        # last one or is missed.
        try:
            if last is not None:
                conn.sendall(last)
            clients.append(conn)
        except OSError:
            conn.close()
            return
        handshakes += 1
        print("client", handshakes, flush=True)
    # Reads until the client goes; its messages are not used, a ping is
    # answered with a pong, a close with a close.
    try:
        while True:
            head = conn.recv(2)
            if len(head) < 2:
                break
            if head[0] & 0x0F == 8:
                with lock:
                    conn.sendall(b"\x88\x00")
                break
            length = head[1] & 0x7F
            if length == 126:
                length = struct.unpack("!H", conn.recv(2))[0]
            elif length == 127:
                length = struct.unpack("!Q", conn.recv(8))[0]
            remaining = length + (4 if head[1] & 0x80 else 0)
            body = b""
            while remaining > 0:
                got = conn.recv(min(remaining, 65536))
                if not got:
                    break
                remaining -= len(got)
                if head[0] & 0x0F == 9:
                    body += got
            if head[0] & 0x0F == 9 and len(body) <= 129:
                mask, data = (body[:4], body[4:]) if head[1] & 0x80 else (b"\0\0\0\0", body)
                data = bytes(b ^ mask[i % 4] for i, b in enumerate(data))
                # Under the lock: a pong never lands inside a message.
                with lock:
                    conn.sendall(struct.pack("!BB", 0x8A, len(data)) + data)
    except OSError:
        pass
    with lock:
        if conn in clients:
            clients.remove(conn)
    conn.close()


def accept_loop(listener):
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print("port", listener.getsockname()[1], flush=True)
    threading.Thread(target=accept_loop, args=(listener,), daemon=True).start()
    if "--tick" in sys.argv[1:]:
        def tick():
            while True:
                time.sleep(1)
                send_all("server time " + time.strftime("%H:%M:%S"))
        threading.Thread(target=tick, daemon=True).start()
    for line in sys.stdin:
        send_all(line.rstrip("\n"))
    # Standard input closed: keep serving the ticks until stopped.
    while "--tick" in sys.argv[1:]:
        time.sleep(3600)


if __name__ == "__main__":
    main()
