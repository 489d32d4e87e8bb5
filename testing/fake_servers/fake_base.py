"""Shared part of the model servers: a threaded TCP server on 127.0.0.1 whose port is printed
first, a JSON configuration read anew for every connection, a byte transcript of every
connection and the fault switches the models have in common.

Configuration keys every model knows:
  transcripts     folder for "<n>.in" (bytes received) and "<n>.out" (bytes sent) of
                  connection n, counted from 1
  greeting        the first line sent
  faultConnections  connection numbers the faults below apply to (all when missing)
  dropAfterBytes  close the connection once this many bytes of message data were sent
  stallOn         a command word; when it arrives nothing more is answered
  endless         message data never ends
"""

import json
import os
import socket
import socketserver
import sys
import threading

LINE_END = b"\r\n"
# A block of endless message data: lines of 78 bytes, sent many at a time.
ENDLESS_BLOCK = (b"x" * 76 + LINE_END) * 1000


class Dropped(Exception):
    """The connection is to end now, without a word."""


class ModelHandler(socketserver.BaseRequestHandler):
    # Set by serve().
    config_path = None
    connection_count = 0
    count_lock = threading.Lock()

    def setup(self):
        with ModelHandler.count_lock:
            ModelHandler.connection_count += 1
            self.number = ModelHandler.connection_count
        with open(self.config_path, encoding="utf-8") as stream:
            self.config = json.load(stream)
        faulty = self.config.get("faultConnections")
        self.faulty = faulty is None or self.number in faulty
        self.data_sent = 0
        self.buffer = b""
        folder = self.config.get("transcripts")
        self.transcript_in = self.transcript_out = None
        if folder:
            os.makedirs(folder, exist_ok=True)
            self.transcript_in = open(os.path.join(folder, "%d.in" % self.number), "wb")
            self.transcript_out = open(os.path.join(folder, "%d.out" % self.number), "wb")

    def finish(self):
        for stream in (self.transcript_in, self.transcript_out):
            if stream:
                stream.close()

    def fault(self, name, default=None):
        return self.config.get(name, default) if self.faulty else default

    def send_bytes(self, data):
        if self.transcript_out:
            self.transcript_out.write(data)
            self.transcript_out.flush()
        self.request.sendall(data)

    def send_line(self, text):
        self.send_bytes(text.encode("utf-8", "surrogateescape") + LINE_END)

    def send_data(self, lines):
        """Message data: dot-stuffed lines and the closing ".", under the data faults."""
        limit = self.fault("dropAfterBytes")
        if self.fault("endless"):
            while True:
                self.send_counted(ENDLESS_BLOCK, limit)
        for line in lines:
            if line.startswith(b"."):
                line = b"." + line
            self.send_counted(line + LINE_END, limit)
        self.send_bytes(b"." + LINE_END)

    def send_counted(self, data, limit):
        if limit is not None and self.data_sent + len(data) > limit:
            self.send_bytes(data[: max(0, limit - self.data_sent)])
            raise Dropped()
        self.data_sent += len(data)
        self.send_bytes(data)

    def read_line(self):
        """The next line without CR LF, or None when the peer has gone."""
        while LINE_END not in self.buffer:
            try:
                chunk = self.request.recv(65536)
            except OSError:
                return None
            if not chunk:
                return None
            if self.transcript_in:
                self.transcript_in.write(chunk)
                self.transcript_in.flush()
            self.buffer += chunk
        line, self.buffer = self.buffer.split(LINE_END, 1)
        return line

    def read_data(self):
        """Lines up to "." with their dot-stuffing undone, or None when the peer has gone."""
        lines = []
        while True:
            line = self.read_line()
            if line is None:
                return None
            if line == b".":
                return lines
            lines.append(line[1:] if line.startswith(b".") else line)

    def stall(self):
        # Nothing more is said; the peer's own time-out or close ends it.
        while self.read_line() is not None:
            pass

    def handle(self):
        try:
            self.send_line(self.config.get("greeting", self.default_greeting))
            while True:
                raw = self.read_line()
                if raw is None:
                    return
                text = raw.decode("utf-8", "surrogateescape")
                words = text.split(" ")
                verb = words[0].upper()
                stall_on = self.fault("stallOn")
                if stall_on is not None and verb == stall_on.upper():
                    self.stall()
                    return
                if not self.command(verb, words[1:], text):
                    return
        except (Dropped, OSError):
            pass
        finally:
            try:
                self.request.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    # The model answers one command; False ends the connection.
    default_greeting = ""

    def command(self, verb, arguments, text):
        raise NotImplementedError


class ThreadedServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def serve(handler_class):
    if len(sys.argv) != 2:
        sys.stderr.write("usage: %s CONFIG.json\n" % sys.argv[0])
        sys.exit(2)
    handler_class.config_path = sys.argv[1]
    server = ThreadedServer(("127.0.0.1", 0), handler_class)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
