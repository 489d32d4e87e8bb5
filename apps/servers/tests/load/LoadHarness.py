"""The load and fault suite's fixtures: a server process on a scratch volume with its own
settings, the peers that talk to it, and what is read back from its store and from /proc.

A case makes its servers through Volume.server(); Volume.close() ends them and proves what
holds after every case: a normal session still succeeds, the server's descriptors are back
to what they were once it was up, and its standard error holds no sanitizer report.
"""

import contextlib
import ctypes
import os
import poplib
import random
import resource
import shutil
import signal
import smtplib
import socket
import sqlite3
import struct
import subprocess
import tempfile
import threading
import time

SMTPD = os.environ.get("KESSALY_SMTPD", "")
POP3D = os.environ.get("KESSALY_POP3D", "")
# "full" in the plain build; "small" under the sanitizers, which run every case with fewer
# peers and smaller messages (each case says its two scales).
SCALE = os.environ.get("KESSALY_LOAD_SCALE", "full")
SMALL = SCALE != "full"
# How much slower a sanitized server is taken to be, for the waits that are not bounds.
SLOWDOWN = 4 if SMALL else 1

DOMAIN = "mx.test"
USER = "alice"
PASSWORD = "load-secret"
# The patience for steps that only have to finish (never a bound a case proves).
PATIENCE = 120 * SLOWDOWN

SANITIZER_MARKS = ("Sanitizer", "runtime error:", "LeakSanitizer", "ThreadSanitizer")


PR_SET_PDEATHSIG = 1


def end_with_parent():
    """Run in the server's child before exec: the server is killed when the test process
    ends, also when the test itself is killed (a time-out), so no server outlives its case."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Failure(AssertionError):
    pass


def check(condition, text):
    if not condition:
        raise Failure(text)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def raise_descriptor_limit():
    """This process may need one descriptor per client of a case."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < hard:
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    return hard


class Server:
    """One pop3d or smtpd process on a volume, started on a free port."""

    def __init__(self, volume, program, settings, timeout, port=None):
        self.volume = volume
        self.program = program
        self.name = os.path.basename(program)
        self.port = port or free_port()
        self.timeout = timeout
        self.settings = settings
        self.process = None
        self.baseline = None
        self.errors_path = volume.path(f"{self.name}-{self.port}.stderr")
        self.log_path = volume.path(f"{self.name}.log")

    def write_settings(self):
        folder = self.volume.path("home/config/settings")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, f"{self.name}_settings")
        with open(path, "w") as out:
            out.write(f"Port {self.port}\nListenAddress 127.0.0.1\nLogFile {self.log_path}\n")
            out.write("".join(line + "\n" for line in self.settings))
        os.chmod(path, 0o600)

    def start(self, wait=True):
        self.write_settings()
        environment = dict(os.environ)
        environment["KESSALY_ROOT"] = self.volume.root
        environment["KESSALY_SERVER_TIMEOUT"] = str(self.timeout)
        environment.pop("DISPLAY", None)
        with open(self.errors_path, "ab") as errors:
            self.process = subprocess.Popen([self.program], env=environment,
                                            stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=errors,
                                            cwd=self.volume.root, preexec_fn=end_with_parent)
        if wait:
            self.wait_greeting()
        return self

    def wait_greeting(self):
        deadline = time.monotonic() + PATIENCE
        while True:
            check(self.process.poll() is None,
                  f"{self.name} ended at start: {self.errors()}")
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=PATIENCE) as s:
                    check(s.recv(1), f"{self.name} closed before its greeting")
                    break
            except OSError:
                check(time.monotonic() < deadline, f"{self.name} never listened")
                time.sleep(0.05)

    @property
    def pid(self):
        return self.process.pid

    def errors(self):
        with open(self.errors_path, "rb") as errors:
            return errors.read().decode("utf-8", "replace")

    def log_lines(self):
        with contextlib.suppress(FileNotFoundError), open(self.log_path, "rb") as log:
            return log.read().decode("utf-8", "replace").splitlines()
        return []

    def descriptors(self):
        """The server's open descriptors but the store's database files, which every live
        session thread keeps open while its thread is kept for the next connection."""
        found = []
        folder = f"/proc/{self.pid}/fd"
        for name in os.listdir(folder):
            with contextlib.suppress(FileNotFoundError):
                target = os.readlink(os.path.join(folder, name))
                if ".kessaly-attributes.db" not in target:
                    found.append(target)
        return sorted(found)

    def resident_kib(self):
        with open(f"/proc/{self.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        raise Failure("no VmRSS")

    def take_baseline(self):
        """The descriptors once a normal session has run, so lazily opened files count."""
        self.normal_session()
        self.wait_descriptors_settle()
        self.baseline = self.descriptors()

    def wait_descriptors_settle(self):
        """Waits (not a bound) until the count stops changing for a moment."""
        last, steady = None, 0
        deadline = time.monotonic() + PATIENCE
        while steady < 5 and time.monotonic() < deadline:
            now = len(self.descriptors())
            steady = steady + 1 if now == last else 0
            last = now
            time.sleep(0.1)

    def wait_descriptors_back(self):
        deadline = time.monotonic() + PATIENCE
        while True:
            now = self.descriptors()
            if len(now) <= len(self.baseline):
                return
            check(time.monotonic() < deadline,
                  f"{self.name} keeps {len(now)} descriptors, {len(self.baseline)} at start: "
                  f"{sorted(set(now) - set(self.baseline))[:10]}")
            time.sleep(0.2)

    def normal_session(self):
        if self.name == "smtpd":
            reply = smtp_deliver(self.port, message_text("normal session"))
            check(reply == (250, b"OK"), f"normal SMTP session got {reply}")
        else:
            with pop_client(self.port) as client:
                client.user(USER)
                client.pass_(PASSWORD)
                client.stat()
                client.quit()

    def alive(self):
        return self.process.poll() is None

    def stop(self, sig=signal.SIGTERM, wait=PATIENCE):
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            return self.process.wait(wait)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure(f"{self.name} did not end within {wait} s of signal {sig}")

    def check_errors_clean(self):
        text = self.errors()
        for mark in SANITIZER_MARKS:
            check(mark not in text, f"{self.name} reported on standard error:\n{text[-6000:]}")

    def finish(self):
        """The checks after every case, then the server's end by SIGTERM with status 0."""
        check(self.alive(), f"{self.name} is gone: {self.errors()[-4000:]}")
        self.normal_session()
        if self.baseline is not None:
            self.wait_descriptors_back()
        status = self.stop()
        self.check_errors_clean()
        check(status == 0, f"{self.name} ended with {status}: {self.errors()[-4000:]}")


class Volume:
    """A scratch boot volume; its servers are ended and checked when the case ends."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="kessaly-load-")
        self.servers = []

    def path(self, relative):
        return os.path.join(self.root, relative)

    def smtpd(self, timeout=5, extra=(), port=None, baseline=True):
        settings = [f"DomainName {DOMAIN}", "Source load",
                    "RelayFilter AllowedRecipient *@local.test"]
        return self.add(Server(self, SMTPD, settings + list(extra), timeout, port), baseline)

    def pop3d(self, timeout=5, extra=(), port=None, baseline=True):
        settings = [f"User {USER} Target Orvane Password {PASSWORD}"]
        return self.add(Server(self, POP3D, settings + list(extra), timeout, port), baseline)

    def add(self, server, baseline):
        server.start()
        if baseline:
            server.take_baseline()
        self.servers.append(server)
        return server

    def close(self, failed):
        try:
            if not failed:
                for server in self.servers:
                    if server.process.poll() is None:
                        server.finish()
                    else:
                        server.check_errors_clean()
        finally:
            for server in self.servers:
                if server.process.poll() is None:
                    server.process.kill()
                    server.process.wait()
                if failed:
                    print(f"--- {server.name} standard error:\n{server.errors()[-6000:]}")
            shutil.rmtree(self.root, ignore_errors=True)


def message_text(subject, body_bytes=0, fill="x"):
    """A message with a unique Message-ID; its body about body_bytes long in 76-byte lines."""
    identifier = f"{subject.replace(' ', '.')}.{random.getrandbits(48)}@load.test"
    lines = [f"Subject: {subject}", f"Message-ID: <{identifier}>", ""]
    line = fill * 76
    count = max(1, body_bytes // (len(line) + 2))
    lines.extend([line] * count)
    return "\r\n".join(lines) + "\r\n"


def smtp_deliver(port, text, recipients=("u@local.test",), timeout=PATIENCE):
    """Sends one message in a session of its own; the reply to the data's end."""
    with smtplib.SMTP("127.0.0.1", port, local_hostname="load.test", timeout=timeout) as client:
        client.helo("load.test")
        client.mail("s@sender.test")
        for recipient in recipients:
            code, _ = client.rcpt(recipient)
            check(code == 250, f"RCPT {recipient} got {code}")
        reply = client.data(text.encode())
        with contextlib.suppress(smtplib.SMTPException, OSError):
            client.quit()
        return reply


@contextlib.contextmanager
def pop_client(port, timeout=PATIENCE):
    client = poplib.POP3("127.0.0.1", port, timeout=timeout)
    try:
        yield client
    finally:
        with contextlib.suppress(OSError):
            client.close()


def reset(sock):
    """Closes with a reset instead of an orderly end."""
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    sock.close()


def connect(port, timeout=PATIENCE):
    sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    return sock


def read_line(sock, limit=1 << 16):
    data = b""
    while not data.endswith(b"\n"):
        chunk = sock.recv(1)
        if not chunk:
            break
        data += chunk
        check(len(data) < limit, "answer line too long")
    return data


def read_reply(sock):
    """An SMTP reply, all its lines."""
    lines = []
    while True:
        line = read_line(sock)
        lines.append(line)
        if len(line) < 4 or line[3:4] != b"-":
            return b"".join(lines)


def wait_closed(sock, bound):
    """Reads and drops what comes until the server closes; the seconds it took, or None when
    it was still open after bound seconds."""
    start = time.monotonic()
    sock.settimeout(0.2)
    while time.monotonic() - start < bound:
        try:
            if not sock.recv(1 << 16):
                return time.monotonic() - start
        except socket.timeout:
            continue
        except ConnectionResetError:
            return time.monotonic() - start
    return None


class Threads:
    """Runs functions on threads; join() re-raises the first failure."""

    def __init__(self):
        self.threads = []
        self.failures = []

    def start(self, function, *arguments):
        def run():
            try:
                function(*arguments)
            except BaseException as failure:  # noqa: BLE001 - handed to join()
                self.failures.append(failure)

        thread = threading.Thread(target=run, daemon=True)
        thread.start()
        self.threads.append(thread)

    def join(self, patience=PATIENCE):
        deadline = time.monotonic() + patience
        for thread in self.threads:
            thread.join(max(0.0, deadline - time.monotonic()))
        check(not any(thread.is_alive() for thread in self.threads), "clients still running")
        if self.failures:
            raise self.failures[0]


class StoredMessage:
    def __init__(self, path, content, attributes):
        self.path = path
        self.content = content
        self.attributes = attributes

    def text(self, name):
        value = self.attributes.get(name)
        return None if value is None else value.rstrip(b"\0").decode("utf-8", "replace")

    def subject(self):
        for line in self.content.split(b"\r\n"):
            if line.startswith(b"Subject: "):
                return line[len(b"Subject: "):].decode()
            if not line:
                break
        return None


def stored_messages(root):
    """Every file below the volume's message store with its attributes from the database."""
    store = os.path.join(root, "home/messages")
    database = sqlite3.connect(f"file:{os.path.join(root, '.kessaly-attributes.db')}?mode=ro",
                               uri=True, timeout=60)
    try:
        messages = []
        for folder, _, names in os.walk(store):
            for name in sorted(names):
                path = os.path.join(folder, name)
                with contextlib.suppress(FileNotFoundError):
                    info = os.stat(path)
                    with open(path, "rb") as file:
                        content = file.read()
                    rows = database.execute(
                        "SELECT a.name, a.value FROM nodes n JOIN attributes a ON a.node = n.id"
                        " WHERE n.inode = ? AND n.name = ?", (info.st_ino, name)).fetchall()
                    messages.append(StoredMessage(path, content, dict(rows)))
        return messages
    finally:
        database.close()


def run_case(case):
    raise_descriptor_limit()
    volume = Volume()
    failed = True
    try:
        case(volume)
        failed = False
    finally:
        volume.close(failed)
