"""The servers under load and with peers that misbehave or vanish: every client is still
served, nothing acknowledged is lost, and each process ends cleanly.

Run as "LoadTest.py <case>"; CTest runs every case as a test of its own (label "load").
Under the sanitizers (KESSALY_LOAD_SCALE=small) the same cases run with the smaller figure
of the two each case names. The bounds in seconds are behaviour bounds (a time-out that
holds, a stop that ends); each gets SLACK on top for a loaded machine.
"""

import os
import random
import signal
import smtplib
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from LoadHarness import (  # noqa: E402
    PASSWORD, PATIENCE, SMALL, USER, Failure, Threads, check, connect, message_text,
    pop_client, read_line, read_reply, reset, run_case, smtp_deliver, stored_messages,
    wait_closed)

# What a bound in seconds may be late by on a loaded machine (more with a sanitizer).
SLACK = 6 if SMALL else 2
MIB = 1 << 20


def scale(full, small):
    return small if SMALL else full


def subjects(root, prefix):
    return [m.subject() for m in stored_messages(root) if (m.subject() or "").startswith(prefix)]


def end_lines(server):
    return sum(1 for line in server.log_lines() if line.endswith("] End."))


def wait_end_lines(server, count):
    deadline = time.monotonic() + PATIENCE
    while end_lines(server) < count:
        check(time.monotonic() < deadline, f"{server.name} logged {end_lines(server)} ends, "
                                           f"expected {count}")
        time.sleep(0.1)


def seed_mailbox(smtpd, count, body_bytes, prefix="seed"):
    """Messages for pop3d's user, delivered through smtpd (the user's target is the router's)."""
    for index in range(count):
        reply = smtp_deliver(smtpd.port, message_text(f"{prefix} {index}", body_bytes))
        check(reply[0] == 250, f"seeding got {reply}")


def pop_retrieve(port, number=1):
    with pop_client(port) as client:
        client.user(USER)
        client.pass_(PASSWORD)
        count, _ = client.stat()
        check(count >= number, f"mailbox holds {count}")
        _, lines, _ = client.retr(number)
        client.quit()
        return lines


def smtp_data_reply(client, text):
    """The reply to the data's end, whether it is 250 or not."""
    try:
        return client.data(text)
    except smtplib.SMTPDataError as error:
        return error.smtp_code, error.smtp_error


# ---- 4× MaxConnections ------------------------------------------------------------------
# 32 clients at once against MaxConnections 8 in every build: each waits for a free session
# and is served; none is refused or times out.
def many_clients_few_sessions(volume):
    clients = 32
    smtpd = volume.smtpd(extra=["MaxConnections 8"])
    pop3d = volume.pop3d(extra=["MaxConnections 8"])
    seed_mailbox(smtpd, 1, 5000)
    smtp_ends, pop_ends = end_lines(smtpd), end_lines(pop3d)

    threads = Threads()
    for index in range(clients):
        threads.start(lambda i=index: check(
            smtp_deliver(smtpd.port, message_text(f"crowd {i}", 5000))[0] == 250, "not 250"))
        threads.start(lambda: check(b"" in pop_retrieve(pop3d.port), "no message text"))
    threads.join()

    stored = subjects(volume.root, "crowd ")
    check(sorted(stored) == sorted(f"crowd {i}" for i in range(clients)),
          f"stored {len(stored)} crowd messages, {len(set(stored))} distinct")
    # The status window's Done column counts the ends of connections.
    wait_end_lines(smtpd, smtp_ends + clients)
    wait_end_lines(pop3d, pop_ends + clients)
    check(not any("denied" in line for line in smtpd.log_lines() + pop3d.log_lines()),
          "a connection was refused")


# ---- trickling peers --------------------------------------------------------------------
# Time-out 2 s; 4 peers send one byte every 0.5 s of a line that never ends (reconnecting
# when cut off, so that they stay connected), while 20 normal clients are served. Each
# trickling connection is cut off within the time-out + 1 s (+ SLACK).
def trickling_peers(volume):
    timeout = 2
    for server in (volume.smtpd(timeout=timeout), volume.pop3d(timeout=timeout)):
        done = threading.Event()
        cut_after = []

        def trickle():
            while not done.is_set():
                sock = connect(server.port)
                read_line(sock)
                start = time.monotonic()
                sock.settimeout(0.5)
                try:
                    while time.monotonic() - start < timeout + 1 + SLACK + 5:
                        sock.send(b"N")
                        try:
                            if not sock.recv(4096):
                                break
                        except socket.timeout:
                            pass
                except (ConnectionResetError, BrokenPipeError):
                    pass
                cut_after.append(time.monotonic() - start)
                sock.close()

        tricklers = Threads()
        for _ in range(4):
            tricklers.start(trickle)
        time.sleep(0.5)
        clients = Threads()
        for _ in range(20):
            clients.start(server.normal_session)
        clients.join()
        done.set()
        tricklers.join()
        check(cut_after, "no trickler ran")
        print(f"{server.name}: {len(cut_after)} trickling connections, cut off after "
              f"{min(cut_after):.1f} to {max(cut_after):.1f} s")
        late = [round(t, 1) for t in cut_after if t > timeout + 1 + SLACK]
        check(not late, f"{server.name}: tricklers cut off only after {late} s")


# ---- peer that stops reading ------------------------------------------------------------
# A POP3 client sends RETR of a 10 MB (sanitizers: 4 MB) message with a small receive buffer
# and reads nothing; its connection is gone from pop3d within the time-out + 1 s (+ SLACK),
# and other clients are served meanwhile.
def connection_inode(server, client_port):
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as rows:
            next(rows)
            for row in rows:
                fields = row.split()
                local, remote = fields[1], fields[2]
                if int(local.split(":")[1], 16) == server.port and \
                        int(remote.split(":")[1], 16) == client_port:
                    return fields[9]
    return None


def server_holds(server, inode):
    return f"socket:[{inode}]" in server.descriptors()


def peer_stops_reading(volume):
    timeout = 2
    smtpd = volume.smtpd(timeout=30)
    pop3d = volume.pop3d(timeout=timeout)
    seed_mailbox(smtpd, 1, scale(10_000_000, 4_000_000))
    seed_mailbox(smtpd, 1, 1000, prefix="small")

    sock = socket.socket()
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    sock.connect(("127.0.0.1", pop3d.port))
    sock.settimeout(PATIENCE)
    read_line(sock)
    for command in (f"USER {USER}", f"PASS {PASSWORD}"):
        sock.sendall(command.encode() + b"\r\n")
        check(read_line(sock).startswith(b"+OK"), f"{command.split()[0]} refused")
    inode = connection_inode(pop3d, sock.getsockname()[1])
    check(inode is not None and server_holds(pop3d, inode), "server side socket not found")
    sock.sendall(b"RETR 1\r\n")
    start = time.monotonic()
    others = Threads()
    for _ in range(4):
        others.start(lambda: pop_retrieve(pop3d.port, 2))
    while server_holds(pop3d, inode):
        check(time.monotonic() - start < timeout + 1 + SLACK,
              f"pop3d still holds the stalled connection after {time.monotonic() - start:.1f} s")
        time.sleep(0.05)
    others.join()
    sock.close()


# ---- abrupt resets ----------------------------------------------------------------------
# Resets (SO_LINGER 0) at each point of a session, each point 10 times (sanitizers: 4): the
# servers stay up, an unfinished DATA stores nothing, a reset after "." stores at most once.
def smtp_open(port):
    sock = connect(port)
    read_reply(sock)
    sock.sendall(b"HELO load.test\r\n")
    read_reply(sock)
    return sock


def smtp_to_data(port, subject):
    sock = smtp_open(port)
    for command in (b"MAIL FROM:<s@sender.test>", b"RCPT TO:<u@local.test>", b"DATA"):
        sock.sendall(command + b"\r\n")
        read_reply(sock)
    sock.sendall(f"Subject: {subject}\r\n\r\n".encode())
    return sock


def abrupt_resets(volume):
    rounds = scale(10, 4)
    smtpd = volume.smtpd()
    pop3d = volume.pop3d()
    seed_mailbox(smtpd, 2, 2_000_000)

    def before_greeting(port):
        reset(connect(port))

    def inside_command(port):
        sock = connect(port)
        read_line(sock)
        sock.sendall(b"NOO")
        reset(sock)

    def inside_data(index):
        sock = smtp_to_data(smtpd.port, f"unfinished {index}")
        sock.sendall(b"part of a line\r\nand more")
        reset(sock)

    def after_dot(index):
        sock = smtp_to_data(smtpd.port, f"finished {index}")
        sock.sendall(b"body\r\n.\r\n")
        reset(sock)

    def smtp_quit(index):
        sock = smtp_open(smtpd.port)
        sock.sendall(b"QUIT\r\n")
        reset(sock)

    def pop_login(port):
        sock = connect(port)
        read_line(sock)
        for command in (f"USER {USER}", f"PASS {PASSWORD}"):
            sock.sendall(command.encode() + b"\r\n")
            read_line(sock)
        return sock

    def inside_retr(index):
        sock = pop_login(pop3d.port)
        sock.sendall(b"RETR 1\r\n")
        sock.recv(4096 * (index + 1))
        reset(sock)

    def pop_quit(index):
        sock = pop_login(pop3d.port)
        sock.sendall(b"QUIT\r\n")
        reset(sock)

    for index in range(rounds):
        for port in (smtpd.port, pop3d.port):
            before_greeting(port)
            inside_command(port)
        inside_data(index)
        after_dot(index)
        smtp_quit(index)
        inside_retr(index)
        pop_quit(index)
    for server in (smtpd, pop3d):
        check(server.alive(), f"{server.name} is gone")
        server.normal_session()
    stored = [m.subject() for m in stored_messages(volume.root)]
    check(not [s for s in stored if s.startswith("unfinished ")], "an unfinished DATA was stored")
    for index in range(rounds):
        check(stored.count(f"finished {index}") <= 1, f"finished {index} stored twice")


# ---- 1 MiB lines --------------------------------------------------------------------------
# A line of 1 MiB + 1 byte before login (both servers) and inside DATA drops its connection
# and stores nothing; a DATA line just under the cap is stored intact. Same size everywhere.
def long_lines(volume):
    smtpd = volume.smtpd(timeout=30)
    pop3d = volume.pop3d(timeout=30)
    too_long = b"x" * (MIB + 1) + b"\r\n"

    for server in (smtpd, pop3d):
        sock = connect(server.port)
        read_line(sock)
        sock.sendall(b"NOOP " + too_long)
        check(wait_closed(sock, PATIENCE) is not None, f"{server.name} kept the long line")
        sock.close()

    sock = smtp_to_data(smtpd.port, "too long")
    try:
        sock.sendall(too_long + b"\r\n.\r\n")
    except (ConnectionResetError, BrokenPipeError):
        pass
    check(wait_closed(sock, PATIENCE) is not None, "smtpd kept the long data line")
    sock.close()

    # The cap counts the line with its line end.
    longest = ("y" * (MIB - 2))
    with smtplib.SMTP("127.0.0.1", smtpd.port, timeout=PATIENCE) as client:
        client.helo("load.test")
        client.mail("s@sender.test")
        client.rcpt("u@local.test")
        text = f"Subject: under the cap\r\n\r\n{longest}\r\nend\r\n"
        check(smtp_data_reply(client, text.encode())[0] == 250, "the longest line was refused")
        client.quit()
    stored = {m.subject(): m for m in stored_messages(volume.root)}
    check("too long" not in stored, "the long data line was stored")
    kept = stored["under the cap"].content
    check(f"\r\n\r\n{longest}\r\nend\r\n".encode() in kept, "the longest line was not kept intact")


# ---- 100 MB DATA ----------------------------------------------------------------------------
# smtplib sends 100 MB (sanitizers: 40 MB) against the default bound of 32 MiB: 552, nothing
# stored, resident memory grows by less than 64 MB while it runs, and the session's next
# message is stored. The growth is printed in every build and bounded in the plain one: the
# sanitizers' allocators keep redzones and freed blocks of their own.
def huge_data(volume):
    size = scale(100_000_000, 40_000_000)
    smtpd = volume.smtpd(timeout=scale(60, 240))
    before = smtpd.resident_kib()
    peak = [before]
    sampling = threading.Event()

    def sample():
        while not sampling.is_set():
            peak[0] = max(peak[0], smtpd.resident_kib())
            time.sleep(0.02)

    sampler = threading.Thread(target=sample, daemon=True)
    sampler.start()
    body = ("z" * 998 + "\r\n") * (size // 1000)
    with smtplib.SMTP("127.0.0.1", smtpd.port, timeout=PATIENCE) as client:
        client.helo("load.test")
        client.mail("s@sender.test")
        client.rcpt("u@local.test")
        reply = smtp_data_reply(client, f"Subject: huge\r\n\r\n{body}".encode())
        sampling.set()
        sampler.join()
        check(reply[0] == 552, f"100 MB got {reply}")
        client.mail("s@sender.test")
        client.rcpt("u@local.test")
        check(smtp_data_reply(client, b"Subject: after huge\r\n\r\nsmall\r\n")[0] == 250,
              "the next message was refused")
        client.quit()
    growth = peak[0] - before
    print(f"smtpd resident memory grew by {growth} KiB during {size} bytes of data")
    check(SMALL or growth < 64 * 1024, f"smtpd grew by {growth} KiB")
    stored = [m.subject() for m in stored_messages(volume.root)]
    check("huge" not in stored and "after huge" in stored, f"stored {stored}")


# ---- 1,100 connections ------------------------------------------------------------------
# MaxConnections 1200 and a raised descriptor limit; 1,100 connections (sanitizers: 200) are
# all greeted within 15 s (+ SLACK) and each completes a session.
def open_many(server, count):
    """count connections, each greeted; the seconds from the first connect to the last
    greeting."""
    start = time.monotonic()
    socks = [connect(server.port) for _ in range(count)]
    for sock in socks:
        check(read_line(sock), f"{server.name} closed a connection before its greeting")
    return socks, time.monotonic() - start


def thousand_connections(volume):
    count = scale(1100, 200)
    # The time-out outlasts the connects, which the listen backlog spreads over seconds.
    for server in (volume.smtpd(extra=["MaxConnections 1200"], timeout=120),
                   volume.pop3d(extra=["MaxConnections 1200"], timeout=120)):
        socks, greeted = open_many(server, count)
        print(f"{server.name}: {count} connections greeted in {greeted:.1f} s")
        check(greeted < 15 + SLACK, f"{server.name} greeted {count} in {greeted:.1f} s")
        if server.name == "smtpd":
            session = [b"HELO load.test", b"MAIL FROM:<s@sender.test>", b"RSET", b"QUIT"]
        else:
            session = [f"USER {USER}".encode(), f"PASS {PASSWORD}".encode(), b"STAT", b"QUIT"]
        for command in session:
            for sock in socks:
                sock.sendall(command + b"\r\n")
            for sock in socks:
                answer = read_reply(sock) if server.name == "smtpd" else read_line(sock)
                check(answer[:1] in (b"2", b"+"), f"{command} got {answer}")
        for sock in socks:
            check(wait_closed(sock, PATIENCE) is not None, "not closed after QUIT")
            sock.close()
        server.wait_descriptors_back()


# ---- idle connections -----------------------------------------------------------------------
# 1,000 connections (sanitizers: 200) greeted and left idle: resident memory grows by less
# than 256 KiB per connection. The figure is printed in every build and bounded in the plain
# one: a sanitizer's own state per thread is larger than a session's.
def idle_connections(volume):
    count = scale(1000, 200)
    for server in (volume.smtpd(extra=["MaxConnections 1200"], timeout=300),
                   volume.pop3d(extra=["MaxConnections 1200"], timeout=300)):
        before = server.resident_kib()
        socks, _ = open_many(server, count)
        server.wait_descriptors_settle()
        per_connection = (server.resident_kib() - before) / count
        print(f"{server.name}: {per_connection:.1f} KiB resident per idle connection")
        check(SMALL or per_connection < 256,
              f"{server.name}: {per_connection:.1f} KiB per connection")
        for sock in socks:
            sock.close()
        server.wait_descriptors_back()


# ---- SIGTERM under load -----------------------------------------------------------------------
# 50 senders (sanitizers: 12) deliver in a loop and 20 POP3 sessions (sanitizers: 6) retrieve
# and mark messages deleted; SIGTERM ends both servers with status 0 within 10 s (+ SLACK);
# every message that got 250 is stored with all its attributes and nothing was marked "Old"
# without QUIT.
ROUTING = ("Kessaly:status", "Kessaly:target", "Kessaly:folder", "Kessaly:recipients",
           "Kessaly:source", "BEOS:TYPE")


def sender_loop(port, prefix, stop, acknowledged, recipients=("u@local.test",)):
    index = 0
    try:
        with smtplib.SMTP("127.0.0.1", port, timeout=PATIENCE) as client:
            client.helo("load.test")
            while not stop.is_set():
                subject = f"{prefix}.{index}"
                text = message_text(subject, random.randrange(200, 20000))
                client.mail("s@sender.test")
                for recipient in recipients:
                    client.rcpt(recipient)
                if smtp_data_reply(client, text.encode())[0] == 250:
                    acknowledged[subject] = text
                index += 1
    except (smtplib.SMTPException, OSError):
        pass  # the server went away


def retriever_loop(port, stop):
    try:
        with pop_client(port) as client:
            client.user(USER)
            client.pass_(PASSWORD)
            count, _ = client.stat()
            for number in range(1, count + 1):
                if stop.is_set():
                    return
                client.retr(number)
                client.dele(number)
            while not stop.is_set():
                client.noop()
    except (OSError, EOFError, Exception):  # noqa: BLE001 - poplib raises its own types too
        pass


def check_routing(message, recipients=("u@local.test",)):
    check(message.text("Kessaly:status") == "New", f"{message.path}: status")
    check(message.text("Kessaly:target") == "Orvane", f"{message.path}: target")
    check(message.text("Kessaly:folder") == "None", f"{message.path}: folder")
    check(message.text("Kessaly:recipients") == ",".join(recipients), f"{message.path}: to")
    check(message.text("Kessaly:source") == "load", f"{message.path}: source")
    check(message.text("BEOS:TYPE") == "message/rfc822", f"{message.path}: type")


def sigterm_under_load(volume):
    smtpd = volume.smtpd()
    pop3d = volume.pop3d()
    seed_mailbox(smtpd, scale(40, 12), 3000)
    stop = threading.Event()
    acknowledged = {}
    threads = Threads()
    for sender in range(scale(50, 12)):
        threads.start(sender_loop, smtpd.port, f"term{sender}", stop, acknowledged)
    for _ in range(scale(20, 6)):
        threads.start(retriever_loop, pop3d.port, stop)
    time.sleep(scale(2, 4))
    for server in (smtpd, pop3d):
        server.process.send_signal(signal.SIGTERM)
    start = time.monotonic()
    for server in (smtpd, pop3d):
        status = server.stop(wait=10 + SLACK)
        check(status == 0, f"{server.name} ended with {status}: {server.errors()[-3000:]}")
    print(f"both servers ended {time.monotonic() - start:.1f} s after SIGTERM")
    stop.set()
    threads.join()
    check(acknowledged, "no message was acknowledged before the stop")
    stored = {m.subject(): m for m in stored_messages(volume.root)}
    for subject, text in acknowledged.items():
        check(subject in stored, f"{subject} got 250 and is not stored")
        check_routing(stored[subject])
    check(all(m.text("Kessaly:status") == "New" for m in stored.values()),
          "a message was marked read without QUIT")
    volume.smtpd(port=smtpd.port)
    volume.pop3d(port=pop3d.port)


# ---- kill -9 under load -------------------------------------------------------------------
# 20 senders (sanitizers: 8) with three recipients each; SIGKILL at a random moment; smtpd
# restarted on the same port at once greets within 5 s (+ SLACK). Every message that got its
# final 250 is stored once with its routing and content; every other file has all its
# attributes or none.
def kill_under_load(volume):
    recipients = ("c@local.test", "a@local.test", "b@local.test")
    smtpd = volume.smtpd(baseline=False)
    stop = threading.Event()
    acknowledged = {}
    threads = Threads()
    for sender in range(scale(20, 8)):
        threads.start(sender_loop, smtpd.port, f"kill{sender}", stop, acknowledged, recipients)
    time.sleep(random.uniform(0.5, scale(2.5, 5)))
    smtpd.process.kill()
    smtpd.process.wait()
    started = time.monotonic()
    restarted = volume.smtpd(port=smtpd.port, baseline=False)
    greeted = time.monotonic() - started
    print(f"the restarted smtpd greeted {greeted:.1f} s after the kill")
    check(greeted < 5 + SLACK, f"the restarted smtpd greeted only after {greeted:.1f} s")
    stop.set()
    threads.join()
    check(acknowledged, "no message was acknowledged before the kill")
    messages = stored_messages(volume.root)
    by_subject = {}
    for message in messages:
        by_subject.setdefault(message.subject(), []).append(message)
        present = [name for name in ROUTING if name in message.attributes]
        check(len(present) in (0, len(ROUTING)), f"{message.path} holds only {present}")
    for subject, text in acknowledged.items():
        found = by_subject.get(subject, [])
        check(len(found) == 1, f"{subject} got 250 and is stored {len(found)} times")
        check_routing(found[0], recipients)
        check(found[0].content.endswith(text.split("\r\n", 2)[2].encode()) and
              f"Subject: {subject}\r\n".encode() in found[0].content, f"{subject}: content")
    restarted.take_baseline()


CASES = {
    "many_clients_few_sessions": many_clients_few_sessions,
    "trickling_peers": trickling_peers,
    "peer_stops_reading": peer_stops_reading,
    "abrupt_resets": abrupt_resets,
    "long_lines": long_lines,
    "huge_data": huge_data,
    "thousand_connections": thousand_connections,
    "idle_connections": idle_connections,
    "sigterm_under_load": sigterm_under_load,
    "kill_under_load": kill_under_load,
}

if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in CASES:
        sys.exit(f"usage: {sys.argv[0]} {'|'.join(CASES)}")
    try:
        run_case(CASES[sys.argv[1]])
    except Failure as failure:
        sys.exit(f"FAILED: {failure}")
    print("passed")
