"""The one way the Python scripts drive programs in tmux (the terminal's
random campaign, the side-by-side benchmark): a private tmux server on a
socket of its own, so that runs side by side never meet each other nor a
user's tmux, whose panes are watched by polling what they show: the way a
user sees a real terminal."""

import os
import signal
import subprocess
import tempfile
import time

COLUMNS = 80
ROWS = 25
POLL_SECONDS = 0.001
SESSION = "main"


class Timeout(Exception):
    """What was waited for did not show within the seconds given."""


class Exited(Exception):
    """The editor ended before showing what was waited for."""


def pane_terminal():
    # A 256-colour terminal type that the ncurses of every peer knows.
    for name in ("tmux-256color", "screen-256color", "screen"):
        if subprocess.run(["infocmp", name], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            return name
    return "screen"


class Server:
    """A private server with one session, SESSION, of the size given, running
    command (a shell line; the default shell when None). The configuration
    it starts from gives the panes pane_terminal() and no status line, then
    the (option, value) pairs given. With check, a tmux command that fails
    raises CalledProcessError; without, it returns None."""

    def __init__(self, name, size=(COLUMNS, ROWS), command=None, options=(), check=False):
        self.socket = "%s-%d" % (name, os.getpid())
        self.check = check
        self.counter = 0
        self.env = dict(os.environ, LC_ALL="C.UTF-8")
        self.env.pop("TMUX", None)
        descriptor, self.conf = tempfile.mkstemp(prefix="kob-tmux-", suffix=".conf")
        with os.fdopen(descriptor, "w") as conf:
            for option, value in (("default-terminal", pane_terminal()), ("status", "off")) + tuple(options):
                conf.write("set -g %s %s\n" % (option, value))
        session = ["new-session", "-d", "-s", SESSION, "-x", str(size[0]), "-y", str(size[1])]
        self.tmux(*(session + ([command] if command else [])))

    def tmux(self, *args, check=None):
        done = subprocess.run(
            ["tmux", "-u", "-L", self.socket, "-f", self.conf] + list(args),
            env=self.env,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
        )
        if done.returncode != 0 and (self.check if check is None else check):
            raise subprocess.CalledProcessError(done.returncode, done.args, done.stdout, done.stderr)
        return done.stdout if done.returncode == 0 else None

    def pane(self):
        """The pane of the session the server started with."""
        return Pane(self, SESSION)

    def start(self, command, folder):
        """A new window running command (a list) in folder; returns its Pane."""
        self.counter += 1
        name = "w%d" % self.counter
        line = "exec " + " ".join(shell_quote(word) for word in command)
        self.tmux("new-window", "-d", "-t", SESSION + ":", "-n", name, "-c", folder, line)
        return Pane(self, SESSION + ":" + name)

    def close(self):
        self.tmux("kill-server", check=False)
        runtime = os.environ.get("TMUX_TMPDIR", "/tmp")
        for leftover in (os.path.join(runtime, "tmux-%d" % os.getuid(), self.socket), self.conf):
            try:
                os.remove(leftover)
            except OSError:
                pass


def shell_quote(word):
    return "'" + word.replace("'", "'\\''") + "'"


class Pane:
    def __init__(self, server, target):
        self.server = server
        self.target = target
        self.pid = None

    def value(self, name):
        """A format of tmux's for the pane, #{name}."""
        return self.values(name)[0]

    def values(self, *names):
        """Several formats, read at the same moment."""
        text = self.server.tmux("display-message", "-p", "-t", self.target, "\t".join("#{%s}" % n for n in names))
        words = text.rstrip("\n").split("\t") if text is not None else []
        return words if len(words) == len(names) else [""] * len(names)

    def capture(self, *options):
        """What capture-pane prints with the options given (None on failure)."""
        return self.server.tmux("capture-pane", "-p", *options, "-t", self.target)

    def screen(self):
        text = self.capture()
        return text.split("\n")[:ROWS] if text is not None else []

    def said(self):
        """The rows shown, and those scrolled off, when the editor ended: a
        message printed as it gave up."""
        text = self.capture("-S", "-%d" % ROWS)
        return text.split("\n") if text is not None else []

    def dead(self):
        return self.value("pane_dead") == "1"

    def keys(self, *names):
        self.server.tmux("send-keys", "-t", self.target, *names)

    def text(self, text):
        # tmux reads an argument ending in ';' as the end of its command
        # unless the ';' is escaped, and one that begins with '-' as an
        # option unless "--" comes first.
        if text.endswith(";"):
            text = text[:-1] + "\\;"
        self.server.tmux("send-keys", "-t", self.target, "-l", "--", text)

    def resize(self, columns, rows):
        self.server.tmux("resize-window", "-t", self.target, "-x", str(columns), "-y", str(rows))

    def wait(self, shown, timeout):
        """Polls until shown(rows) holds."""
        deadline = time.perf_counter() + timeout
        while True:
            rows = self.screen()
            if rows and shown(rows):
                return
            if self.dead():
                raise Exited(first_words(self.said()))
            if time.perf_counter() > deadline:
                raise Timeout(timeout)
            time.sleep(POLL_SECONDS)

    def editor_pid(self):
        if self.pid is None:
            text = self.value("pane_pid")
            self.pid = int(text) if text.isdigit() else 0
        return self.pid

    def peak_kib(self):
        """VmHWM of the editor, in KiB (0 when it cannot be read)."""
        try:
            with open("/proc/%d/status" % self.editor_pid()) as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except (OSError, ValueError):
            pass
        return 0

    def close(self):
        pid = self.editor_pid()
        self.server.tmux("kill-window", "-t", self.target)
        if pid <= 0:
            return
        # The next figure starts only once this editor has let go of its
        # memory and its processor.
        for _ in range(500):
            if not os.path.exists("/proc/%d" % pid):
                return
            time.sleep(0.01)
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def first_words(rows):
    for row in rows:
        text = row.strip()
        if text and not text.startswith("Pane is dead"):
            return text[:40]
    return "exited"
