"""A POP3 mailbox model for client tests (RFC 1939, USER and PASS only).

The mailbox is a folder; each file in it, in name order, is one message. A session numbers
the messages present at login from 1; DELE marks one, and only QUIT removes the marked files
(a session that ends otherwise deletes nothing), so the next session numbers what is left from
1 again.

Configuration keys, besides those of fake_base.py:
  mailbox      the folder
  user, password   the login expected
  refuseLogin  answer PASS with -ERR
  statReply, listReply   replace the answer to STAT, LIST
  failRetr     answer every RETR with -ERR
  quitReply    replace the answer to QUIT; a negative one commits no deletion
"""

import os
import threading

import fake_base

# Only one session changes the mailbox at a time.
mailbox_lock = threading.Lock()


def read_message(path):
    with open(path, "rb") as stream:
        data = stream.read()
    lines = data.replace(b"\r\n", b"\n").split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return lines


class Pop3Handler(fake_base.ModelHandler):
    default_greeting = "+OK model POP3 server ready"

    def setup(self):
        super().setup()
        self.user = None
        self.messages = None  # file paths of this session, numbered from 1
        self.deleted = set()

    def message_path(self, arguments):
        if self.messages is None or not arguments or not arguments[0].isdigit():
            return None
        number = int(arguments[0])
        if number < 1 or number > len(self.messages) or number in self.deleted:
            return None
        return self.messages[number - 1]

    def command(self, verb, arguments, text):
        handler = getattr(self, "do_" + verb, None)
        if handler is None:
            self.send_line("-ERR unknown command")
            return True
        return handler(arguments)

    def do_USER(self, arguments):
        self.user = " ".join(arguments)
        self.send_line("+OK user accepted")
        return True

    def do_PASS(self, arguments):
        password = " ".join(arguments)
        if (self.fault("refuseLogin") or self.user != self.config.get("user")
                or password != self.config.get("password")):
            self.send_line("-ERR invalid login")
            return True
        folder = self.config["mailbox"]
        self.messages = [os.path.join(folder, name) for name in sorted(os.listdir(folder))]
        self.send_line("+OK mailbox open, %d messages" % len(self.messages))
        return True

    def do_STAT(self, arguments):
        if self.messages is None:
            self.send_line("-ERR not logged in")
            return True
        reply = self.fault("statReply")
        if reply is None:
            present = [path for number, path in enumerate(self.messages, 1)
                       if number not in self.deleted]
            reply = "+OK %d %d" % (len(present), sum(os.path.getsize(p) for p in present))
        self.send_line(reply)
        return True

    def do_LIST(self, arguments):
        path = self.message_path(arguments)
        if path is None:
            self.send_line("-ERR no such message")
            return True
        reply = self.fault("listReply")
        self.send_line(reply if reply is not None
                       else "+OK %s %d" % (arguments[0], os.path.getsize(path)))
        return True

    def do_RETR(self, arguments):
        path = self.message_path(arguments)
        if path is None or self.fault("failRetr"):
            self.send_line("-ERR no such message")
            return True
        self.send_line("+OK message follows")
        self.send_data(read_message(path))
        return True

    def do_DELE(self, arguments):
        path = self.message_path(arguments)
        if path is None:
            self.send_line("-ERR no such message")
            return True
        self.deleted.add(int(arguments[0]))
        self.send_line("+OK message deleted")
        return True

    def do_QUIT(self, arguments):
        reply = self.fault("quitReply", "+OK bye")
        if reply.startswith("+") and self.messages is not None:
            with mailbox_lock:
                for number in self.deleted:
                    try:
                        os.remove(self.messages[number - 1])
                    except FileNotFoundError:
                        pass
        self.send_line(reply)
        return False


if __name__ == "__main__":
    fake_base.serve(Pop3Handler)
