"""A private tmux server whose windows run one editor each, watched by
polling what the pane shows: the way a user sees a real terminal."""

import os
import signal
import subprocess
import time

COLUMNS = 80
ROWS = 25
POLL_SECONDS = 0.001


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
    def __init__(self):
        self.socket = "kob-bench-%d" % os.getpid()
        self.counter = 0
        self.env = dict(os.environ, LC_ALL="C.UTF-8")
        self.env.pop("TMUX", None)
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(COLUMNS), "-y", str(ROWS), "-s", "bench")
        for option, value in (
            ("default-size", "%dx%d" % (COLUMNS, ROWS)),
            ("default-terminal", pane_terminal()),
            ("remain-on-exit", "on"),
            ("status", "off"),
        ):
            self.tmux("set-option", "-g", option, value)

    def tmux(self, *args):
        done = subprocess.run(["tmux", "-u", "-L", self.socket] + list(args), env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        return done.stdout if done.returncode == 0 else None

    def start(self, command, folder):
        """A new window running command (a list) in folder; returns its Pane."""
        self.counter += 1
        name = "w%d" % self.counter
        line = "exec " + " ".join(shell_quote(word) for word in command)
        self.tmux("new-window", "-d", "-t", "bench:", "-n", name, "-c", folder, line)
        return Pane(self, "bench:" + name)

    def close(self):
        self.tmux("kill-server")
        runtime = os.environ.get("TMUX_TMPDIR", "/tmp")
        try:
            os.remove(os.path.join(runtime, "tmux-%d" % os.getuid(), self.socket))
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
        text = self.server.tmux("display-message", "-p", "-t", self.target, "#{%s}" % name)
        return text.strip() if text is not None else ""

    def screen(self):
        text = self.server.tmux("capture-pane", "-p", "-t", self.target)
        return text.split("\n")[:ROWS] if text is not None else []

    def said(self):
        """The rows shown, and those scrolled off, when the editor ended: a
        message printed as it gave up."""
        text = self.server.tmux("capture-pane", "-p", "-S", "-%d" % ROWS, "-t", self.target)
        return text.split("\n") if text is not None else []

    def dead(self):
        return self.value("pane_dead") == "1"

    def keys(self, *names):
        self.server.tmux("send-keys", "-t", self.target, *names)

    def text(self, text):
        self.server.tmux("send-keys", "-t", self.target, "-l", text)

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
