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


def cpu_ns(pid):
    """The CPU time of the live threads of a process, in nanoseconds (None
    when it cannot be read)."""
    total = 0
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as stat:
                total += int(stat.read().split()[0])
    except (OSError, ValueError, IndexError):
        return None
    return total


def bytes_per_key(command, folder, keys, before_keys=()):
    """Starts command in folder, waits for its first screen, types
    before_keys and then keys (lists of byte strings) one at a time, and
    returns the mean count of bytes and of CPU nanoseconds per key of keys."""
    term = terminal_type()
    pid, fd = spawn(command, folder, term)
    try:
        drain(fd, START_QUIET_SECONDS, START_LIMIT_SECONDS)
        for key in before_keys:
            os.write(fd, key)
            drain(fd, QUIET_SECONDS, 5)
        total = 0
        cpu_before = cpu_ns(pid)
        for key in keys:
            os.write(fd, key)
            total += drain(fd, QUIET_SECONDS, 5)
        cpu_after = cpu_ns(pid)
        cpu = (cpu_after - cpu_before) / len(keys) if cpu_before is not None and cpu_after is not None else None
        return total / len(keys), cpu
    finally:
        stop(pid, fd)
