#!/usr/bin/env python3
"""A peer that speaks only the first packets of the MySQL protocol, for the
connection tests and benchmarks. It listens on 127.0.0.1 (a free port, printed
as the first line of its standard output) until it is killed.

  fake-server.py switch RECORD    greeting without TLS, then it asks the client
                                  to switch to clear-text authentication
  fake-server.py greeting RECORD  greeting without TLS that names the
                                  clear-text plugin itself (then the switch)
  fake-server.py trickle RECORD   junk bytes, 32 a second, for ever
  fake-server.py tls-skip RECORD  greeting that offers TLS; after the client's
                                  TLS request, answers in clear as if no TLS
                                  had been asked for (an OK, then whatever)
  fake-server.py tls-fail RECORD  greeting that offers TLS; the client's TLS
                                  handshake is answered with junk

Every byte a client sends is appended to RECORD as it arrives."""
import os
import socket
import struct
import sys
import threading
import time

CLEAR = b"mysql_clear_password"
NATIVE = b"mysql_native_password"
# Long password, found rows, long flag, connect with db, protocol 4.1,
# transactions, secure connection, multi statements and results, plugin auth,
# connect attributes, length-encoded auth data. No TLS (0x800).
CAPABILITIES = 0x2 | 0x4 | 0x8 | 0x200 | 0x2000 | 0x8000 | 0x10000 | 0x20000 | 0x80000 | 0x100000 | 0x200000

lock = threading.Lock()


def record(path, data):
    with lock, open(path, "ab") as f:
        f.write(data)


def packet(seq, payload):
    return struct.pack("<I", len(payload))[:3] + bytes([seq & 0xFF]) + payload


def read_packet(conn, path):
    head = b""
    while len(head) < 4:
        chunk = conn.recv(4 - len(head))
        if not chunk:
            return None, None
        record(path, chunk)
        head += chunk
    length = head[0] | head[1] << 8 | head[2] << 16
    body = b""
    while len(body) < length:
        chunk = conn.recv(length - len(body))
        if not chunk:
            return None, None
        record(path, chunk)
        body += chunk
    return head[3], body


def greeting(plugin):
    scramble = os.urandom(20).replace(b"\0", b"x")
    return (b"\x0a" + b"5.5.5-10.11.0-fake\0" + struct.pack("<I", 7) + scramble[:8] + b"\0" +
            struct.pack("<H", CAPABILITIES & 0xFFFF) + bytes([45]) + struct.pack("<H", 2) +
            struct.pack("<H", CAPABILITIES >> 16) + bytes([21]) + b"\0" * 10 + scramble[8:] + b"\0" +
            plugin + b"\0"), scramble


def serve(conn, mode, path):
    with conn:
        if mode == "trickle":
            # A packet header announcing 64 KiB, then its body byte by byte.
            conn.sendall(b"\xff\xff\x00\x00")
            while True:
                time.sleep(1 / 32)
                conn.sendall(b"A")
        if mode in ("tls-skip", "tls-fail"):
            hello, scramble = greeting(NATIVE)
            # The same greeting, its capabilities with TLS (0x800) set.
            at = hello.index(b"\0", 1) + 1 + 4 + 8 + 1
            caps = struct.unpack("<H", hello[at:at + 2])[0] | 0x800
            conn.sendall(packet(0, hello[:at] + struct.pack("<H", caps) + hello[at + 2:]))
            seq, _ = read_packet(conn, path)
            if seq is None:
                return
            if mode == "tls-skip":
                conn.sendall(packet(seq + 1, b"\x00\x00\x00\x02\x00\x00\x00"))
            else:
                conn.sendall(b"this is not a TLS server hello\n" * 4)
            conn.settimeout(5)
            try:
                while True:
                    data = conn.recv(4096)
                    if not data:
                        break
                    record(path, data)
            except OSError:
                pass
            return
        hello, scramble = greeting(CLEAR if mode == "greeting" else NATIVE)
        conn.sendall(packet(0, hello))
        seq, _ = read_packet(conn, path)
        if seq is None:
            return
        # A server whose greeting named another method than the client's
        # answer asks for its own.
        if mode in ("switch", "greeting"):
            conn.sendall(packet(seq + 1, b"\xfe" + CLEAR + b"\0" + scramble + b"\0"))
            seq, _ = read_packet(conn, path)
            if seq is None:
                return
        conn.sendall(packet(seq + 1, b"\xff" + struct.pack("<H", 1045) + b"#28000" + b"Access denied"))
        while conn.recv(4096):
            pass


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode not in ("switch", "greeting", "trickle", "tls-skip", "tls-fail"):
        sys.exit("unknown mode " + mode)
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()

        def run(c=conn):
            try:
                serve(c, mode, path)
            except OSError:
                pass

        threading.Thread(target=run, daemon=True).start()


if __name__ == "__main__":
    main()
