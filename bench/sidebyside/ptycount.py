"""Counts the bytes an editor writes to its terminal for each key, through a
pseudo-terminal of its own: what a slow ssh link would have to carry."""

import fcntl
import os
import pty
import select
import signal
import struct
import subprocess
import termios
import time

from tmuxpane import COLUMNS, ROWS

# A key's output is over once the editor has been silent this long. The
# editors draw at once, so this only has to outlast a scheduler's delay.
QUIET_SECONDS = 0.04
START_QUIET_SECONDS = 0.3
START_LIMIT_SECONDS = 20


def terminal_type():
    for name in ("xterm-256color", "xterm"):
        if subprocess.run(["infocmp", name], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            return name
    return "vt100"


def key_bytes(term, key):
    """A terminfo capability name (the terminal's own key string), or the
    bytes themselves."""
    if not key.startswith("k"):
        return key.encode()
    done = subprocess.run(["tput", "-T", term, key], stdout=subprocess.PIPE)
    return done.stdout


def drain(fd, quiet, limit):
    """Reads until fd has been quiet for `quiet` seconds; returns the count."""
    count = 0
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            break
        try:
            data = os.read(fd, 65536)
        except OSError:  # the editor ended
            break
        if not data:
            break
        count += len(data)
    return count


def spawn(command, folder, term):
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.chdir(folder)
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
            env = dict(os.environ, TERM=term, LC_ALL="C.UTF-8")
            env.pop("TMUX", None)
            os.execvpe(command[0], command, env)
        finally:
            os._exit(127)
    return pid, fd


def stop(pid, fd):
    os.close(fd)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.kill(pid, sig)
        except OSError:
            break
        for _ in range(200):
            done, _ = os.waitpid(pid, os.WNOHANG)
            if done:
                return
            time.sleep(0.01)


def bytes_per_key(command, folder, keys):
    """Starts command in folder, waits for its first screen, types keys (a
    list of byte strings) one at a time and returns the mean count of bytes
    per key."""
    term = terminal_type()
    pid, fd = spawn(command, folder, term)
    try:
        drain(fd, START_QUIET_SECONDS, START_LIMIT_SECONDS)
        total = 0
        for key in keys:
            os.write(fd, key)
            total += drain(fd, QUIET_SECONDS, 5)
        return total / len(keys)
    finally:
        stop(pid, fd)
