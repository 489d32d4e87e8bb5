"""An NNTP group model for client tests.

The spool is a folder with one folder per group; each file in a group's folder, named by its
number, is one article. GROUP selects a group and makes its first article current; ARTICLE n
and STAT n make n current; NEXT moves to the next article present; POST appends an article
(numbered after the group's last) to the first group of its "Newsgroups" header. Current group
and article belong to the connection.

Configuration keys, besides those of fake_base.py:
  spool        the folder
  user, password   when given, AUTHINFO USER and PASS must name them before reading
  refuseLogin  answer AUTHINFO PASS with 481
  userAccepted answer AUTHINFO USER with 281 at once
  missing      article numbers answered with 423 although present
  groupReply   replace the answer to GROUP
  postReply    replace the first answer to POST (for instance "440 posting not allowed")
  postFinalReply   replace the answer after the posted article
  modeReply    the answer to MODE READER
  lastNumbers  group name to a number: GROUP reports it as last (empty groups need one)
"""

import os
import threading

import fake_base

spool_lock = threading.Lock()


def numbers_of(folder):
    if not os.path.isdir(folder):
        return []
    return sorted(int(name) for name in os.listdir(folder) if name.isdigit())


class NntpHandler(fake_base.ModelHandler):
    default_greeting = "200 model news server ready"

    def setup(self):
        super().setup()
        self.group = None
        self.current = None
        self.user = None
        wanted = self.config.get("user") is not None
        self.authenticated = not wanted

    def command(self, verb, arguments, text):
        handler = getattr(self, "do_" + verb, None)
        if verb == "MODE":
            self.send_line(self.config.get("modeReply", "200 reader mode"))
            return True
        if verb == "QUIT":
            self.send_line("205 bye")
            return False
        if handler is None:
            self.send_line("500 unknown command")
            return True
        if verb not in ("AUTHINFO",) and not self.authenticated:
            self.send_line("480 authentication required")
            return True
        return handler(arguments)

    def do_AUTHINFO(self, arguments):
        kind = arguments[0].upper() if arguments else ""
        value = " ".join(arguments[1:])
        if kind == "USER":
            self.user = value
            if self.fault("userAccepted"):
                self.authenticated = True
                self.send_line("281 authentication accepted")
            else:
                self.send_line("381 password required")
        elif kind == "PASS":
            if (self.fault("refuseLogin") or self.user != self.config.get("user")
                    or value != self.config.get("password")):
                self.send_line("481 authentication failed")
            else:
                self.authenticated = True
                self.send_line("281 authentication accepted")
        else:
            self.send_line("501 syntax error")
        return True

    def folder(self, group):
        return os.path.join(self.config["spool"], group)

    def do_GROUP(self, arguments):
        if not arguments or not os.path.isdir(self.folder(arguments[0])):
            self.send_line("411 no such group")
            return True
        self.group = arguments[0]
        numbers = numbers_of(self.folder(self.group))
        last = self.config.get("lastNumbers", {}).get(self.group, numbers[-1] if numbers else 0)
        first = numbers[0] if numbers else last + 1
        self.current = numbers[0] if numbers else None
        reply = self.fault("groupReply")
        self.send_line(reply if reply is not None
                       else "211 %d %d %d %s" % (len(numbers), first, last, self.group))
        return True

    def article_number(self, arguments):
        """The number asked for, or None after answering that there is none."""
        if self.group is None:
            self.send_line("412 no group selected")
            return None
        number = int(arguments[0]) if arguments and arguments[0].isdigit() else self.current
        if (number is None or number in self.fault("missing", [])
                or number not in numbers_of(self.folder(self.group))):
            self.send_line("423 no such article")
            return None
        return number

    def do_ARTICLE(self, arguments):
        number = self.article_number(arguments)
        if number is None:
            return True
        self.current = number
        self.send_line("220 %d <%d@model> article follows" % (number, number))
        path = os.path.join(self.folder(self.group), str(number))
        with open(path, "rb") as stream:
            lines = stream.read().replace(b"\r\n", b"\n").split(b"\n")
        if lines and lines[-1] == b"":
            lines.pop()
        self.send_data(lines)
        return True

    def do_STAT(self, arguments):
        number = self.article_number(arguments)
        if number is not None:
            self.current = number
            self.send_line("223 %d <%d@model>" % (number, number))
        return True

    def do_NEXT(self, arguments):
        if self.group is None:
            self.send_line("412 no group selected")
            return True
        later = [n for n in numbers_of(self.folder(self.group))
                 if self.current is None or n > self.current]
        if not later:
            self.send_line("421 no next article")
            return True
        self.current = later[0]
        self.send_line("223 %d <%d@model> article exists" % (self.current, self.current))
        return True

    def do_POST(self, arguments):
        reply = self.fault("postReply")
        if reply is not None:
            self.send_line(reply)
            return True
        self.send_line("340 send article")
        lines = self.read_data()
        if lines is None:
            return False
        final = self.fault("postFinalReply")
        if final is not None:
            self.send_line(final)
            return True
        groups = [line.split(b":", 1)[1].strip().split(b",")[0].strip().decode()
                  for line in lines if line.lower().startswith(b"newsgroups:")]
        if not groups:
            self.send_line("441 no newsgroups")
            return True
        folder = self.folder(groups[0])
        with spool_lock:
            os.makedirs(folder, exist_ok=True)
            numbers = numbers_of(folder)
            number = (numbers[-1] if numbers else 0) + 1
            with open(os.path.join(folder, str(number)), "wb") as stream:
                stream.write(b"\r\n".join(lines) + b"\r\n")
        self.send_line("240 article posted")
        return True


if __name__ == "__main__":
    fake_base.serve(NntpHandler)
