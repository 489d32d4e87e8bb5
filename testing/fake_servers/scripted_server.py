#!/usr/bin/env python3
"""A line-protocol server for client tests: plays one JSON script per accepted connection.

Usage: scripted_server.py SCRIPT RECORD_FOLDER

It listens on 127.0.0.1, port 0, and prints the port as its first line. SCRIPT is a JSON list
with one entry per connection, in accept order; each entry is a list of steps:

  {"send": "text"}              the line, CR LF added ("repeat": n sends it n times)
  {"sendRaw": "base64"}         the bytes as they are ("repeat": n likewise)
  {"expect": "text"}            the next line must be the text, byte for byte, ended by CR LF
  {"expectData": "path"}        collects lines up to "." and writes them, with the dot-stuffing
                                undone and CR LF ends, to path ("" keeps nothing)
  {"waitFile": "path"}          holds until the file exists
  {"stall": seconds}            holds without reading (null: until the process ends)
  {"close": true}               closes the connection

After its last step a connection is read (and recorded) until the peer closes. Every byte
received on connection n (from 0) is appended to RECORD_FOLDER/connection-n as it comes; when
its script has run through, RECORD_FOLDER/connection-n.done is made. A peer that goes away
while the server sends ends only its connection (a hostile script's endless lines). At the
first mismatch, and for a connection beyond the script, the reason goes to standard error and to
RECORD_FOLDER/failure, nothing more is answered, and the process exits with status 1.
"""

import base64
import json
import os
import socket
import socketserver
import sys
import threading
import time

# A line longer than this is a mismatch: the client under test is out of step.
MAX_LINE = 4 * 1024 * 1024
WAIT_STEP = 0.02


class Mismatch(Exception):
    pass


class Connection:
    def __init__(self, sock, number, record_folder):
        self.sock = sock
        self.number = number
        self.pending = b""
        self.record = open(os.path.join(record_folder, "connection-%d" % number), "ab")

    def receive(self):
        chunk = self.sock.recv(65536)
        if chunk:
            self.record.write(chunk)
            self.record.flush()
        return chunk

    def read_line(self):
        while b"\n" not in self.pending:
            if len(self.pending) > MAX_LINE:
                raise Mismatch("line longer than %d bytes" % MAX_LINE)
            chunk = self.receive()
            if not chunk:
                raise Mismatch("peer closed; unread %r" % self.pending[:200])
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line + b"\n"

    def drain(self):
        try:
            while self.receive():
                pass
        except OSError:
            pass

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        self.record.close()


def send_bytes(connection, data, repeat):
    for _ in range(repeat):
        connection.sock.sendall(data)


def run_step(connection, step):
    """Runs one step; False when the connection was closed by it."""
    repeat = int(step.get("repeat", 1))
    if "send" in step:
        send_bytes(connection, step["send"].encode("utf-8") + b"\r\n", repeat)
    elif "sendRaw" in step:
        send_bytes(connection, base64.b64decode(step["sendRaw"]), repeat)
    elif "expect" in step:
        wanted = step["expect"].encode("utf-8") + b"\r\n"
        line = connection.read_line()
        if line != wanted:
            raise Mismatch("expected %r, got %r" % (wanted, line[:400]))
    elif "expectData" in step:
        collected = []
        while True:
            line = connection.read_line()
            if line == b".\r\n":
                break
            if not line.endswith(b"\r\n"):
                raise Mismatch("data line without CR LF: %r" % line[:400])
            collected.append(line[1:] if line.startswith(b".") else line)
        if step["expectData"]:
            with open(step["expectData"], "wb") as data:
                data.write(b"".join(collected))
    elif "waitFile" in step:
        while not os.path.exists(step["waitFile"]):
            time.sleep(WAIT_STEP)
    elif "stall" in step:
        if step["stall"] is None:
            threading.Event().wait()
        time.sleep(float(step["stall"]))
    elif "close" in step:
        connection.close()
        return False
    else:
        raise Mismatch("unknown step %r" % step)
    return True


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, scripts, record_folder):
        self.scripts = scripts
        self.record_folder = record_folder
        self.counter_lock = threading.Lock()
        self.accepted = 0
        super().__init__(("127.0.0.1", 0), Handler)

    def next_number(self):
        with self.counter_lock:
            number = self.accepted
            self.accepted += 1
            return number

    def fail(self, text):
        sys.stderr.write(text + "\n")
        sys.stderr.flush()
        with open(os.path.join(self.record_folder, "failure"), "a") as failure:
            failure.write(text + "\n")
        os._exit(1)


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        server = self.server
        number = server.next_number()
        connection = Connection(self.request, number, server.record_folder)
        if number >= len(server.scripts):
            connection.close()
            server.fail("connection %d: not in the script" % number)
        steps = server.scripts[number]
        for index, step in enumerate(steps):
            try:
                if not run_step(connection, step):
                    break
            except Mismatch as problem:
                server.fail("connection %d step %d: %s" % (number, index, problem))
            except OSError:
                # The peer went away while the server sent: that ends the connection only.
                connection.close()
                break
        else:
            open(os.path.join(server.record_folder, "connection-%d.done" % number), "w").close()
            connection.drain()
            connection.close()
            return
        open(os.path.join(server.record_folder, "connection-%d.done" % number), "w").close()


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: scripted_server.py SCRIPT RECORD_FOLDER\n")
        return 2
    with open(sys.argv[1], encoding="utf-8") as script:
        scripts = json.load(script)
    os.makedirs(sys.argv[2], exist_ok=True)
    server = Server(scripts, sys.argv[2])
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
