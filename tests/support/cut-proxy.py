#!/usr/bin/env python3
"""A proxy on loopback for the connection tests and benchmarks: it listens on
127.0.0.1 (a free port, printed as the first line of its standard output) and
forwards each connection to TARGET (host:port on loopback, or a socket path),
until it is killed.

  cut-proxy.py TARGET forward           forwards both ways
  cut-proxy.py TARGET cut N             after N bytes from the server, both
                                        sides are closed
  cut-proxy.py TARGET trickle N SECONDS after N bytes from the server, one
                                        byte every SECONDS
  cut-proxy.py TARGET silent            accepts and never answers
  cut-proxy.py TARGET cut-once N        as cut for the first connection, then
                                        forwards
  cut-proxy.py TARGET cut-then-silent N as cut for the first connection; the
                                        next ones are accepted, never answered
  cut-proxy.py TARGET MODE-later ...    forwards the first connection; the
                                        next ones as MODE (cut-later N,
                                        trickle-later N SECONDS, silent-later)
  cut-proxy.py TARGET divert-later OTHER forwards the first connection to
                                        TARGET, the next ones to OTHER

Each connection accepted is announced on standard output ("accepted K"), and
once N bytes were reached ("cut K" or "trickle K")."""
import socket
import sys
import threading
import time

lock = threading.Lock()


def say(text):
    with lock:
        print(text, flush=True)


def connect_target(target):
    if target.startswith("/"):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.connect(target)
        return s
    host, port = target.rsplit(":", 1)
    return socket.create_connection((host, int(port)))


def pump(source, sink):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    for s in (source, sink):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def serve(client, number, target, mode, limit, interval, other=None):
    if mode.endswith("-later"):
        mode = "forward" if number == 1 else mode[: -len("-later")]
    if mode == "divert":
        target, mode = other, "forward"
    if mode == "silent" or (mode == "cut-then-silent" and number > 1):
        try:
            while client.recv(4096):
                pass
        except OSError:
            pass
        client.close()
        return
    server = connect_target(target)
    threading.Thread(target=pump, args=(client, server), daemon=True).start()
    if mode == "forward" or (mode == "cut-once" and number > 1):
        pump(server, client)
        return
    sent = 0
    try:
        while sent < limit:
            data = server.recv(min(65536, limit - sent))
            if not data:
                break
            client.sendall(data)
            sent += len(data)
        if sent >= limit:
            if mode in ("cut", "cut-once", "cut-then-silent"):
                say("cut %d" % number)
            else:
                say("trickle %d" % number)
                while True:
                    data = server.recv(1)
                    if not data:
                        break
                    time.sleep(interval)
                    client.sendall(data)
    except OSError:
        pass
    for s in (client, server):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        s.close()


def main():
    target, mode = sys.argv[1], sys.argv[2]
    base = mode[: -len("-later")] if mode.endswith("-later") else mode
    other = None
    if base == "divert":
        other, limit, interval = sys.argv[3], 0, 0.5
    else:
        limit = int(sys.argv[3]) if len(sys.argv) > 3 else 0
        interval = float(sys.argv[4]) if len(sys.argv) > 4 else 0.5
    if base not in ("forward", "cut", "trickle", "silent", "cut-once", "cut-then-silent") and not (
        base == "divert" and mode != base
    ):
        sys.exit("unknown mode " + mode)
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    number = 0
    while True:
        conn, _ = listener.accept()
        number += 1
        say("accepted %d" % number)

        def run(c=conn, n=number):
            try:
                serve(c, n, target, mode, limit, interval, other)
            except OSError:
                c.close()

        threading.Thread(target=run, daemon=True).start()


if __name__ == "__main__":
    main()
