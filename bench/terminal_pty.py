#!/usr/bin/env python3
"""Runs a program on a pseudo-terminal of its own, passes keys and output
through unchanged, and writes one line to REPORT for every key: the bytes
the program sent to the terminal for it and the CPU time it took.

    terminal_pty.py REPORT PROGRAM [ARGUMENTS...]

It is meant to run inside a tmux pane, so that the program sees a real
terminal of the pane's size and type and the keys arrive as tmux encodes
them (bench/terminal drives it with tmux send-keys). A key's figures are
taken once the program has been quiet for QUIET seconds after it; the first
line ("ready ...") is written once the start-up screen is complete.
"""
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time
import tty

QUIET = 0.05


def cpu_ns(pid):
    """Time the process has spent on a processor, in nanoseconds."""
    try:
        with open(f"/proc/{pid}/schedstat") as stat:
            return int(stat.read().split()[0])
    except OSError:
        return 0


def main():
    report_path, command = sys.argv[1], sys.argv[2:]
    size = fcntl.ioctl(sys.stdout.fileno(), termios.TIOCGWINSZ, b"\0" * 8)
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    fcntl.ioctl(master, termios.TIOCSWINSZ, size)
    saved = termios.tcgetattr(sys.stdin.fileno())
    tty.setraw(sys.stdin.fileno())
    report = open(report_path, "w", buffering=1)
    # Figures of the key being measured: bytes out, CPU at its start.
    label, sent, cpu_start, last_output = "ready", 0, cpu_ns(pid), time.monotonic()
    measuring = True
    try:
        while True:
            timeout = QUIET if measuring else None
            readable, _, _ = select.select([sys.stdin, master], [], [], timeout)
            now = time.monotonic()
            if sys.stdin in readable:
                keys = os.read(sys.stdin.fileno(), 4096)
                if not keys:
                    break
                label, sent, cpu_start, last_output = "key", 0, cpu_ns(pid), now
                measuring = True
                os.write(master, keys)
            if master in readable:
                try:
                    output = os.read(master, 65536)
                except OSError:
                    break  # the program has ended
                if not output:
                    break
                sent += len(output)
                last_output = now
                os.write(sys.stdout.fileno(), output)
            if measuring and not readable and now - last_output >= QUIET:
                report.write(f"{label} {sent} {cpu_ns(pid) - cpu_start}\n")
                measuring = False
    finally:
        termios.tcsetattr(sys.stdin.fileno(), termios.TCSADRAIN, saved)
        os.waitpid(pid, 0)
        report.write("end\n")


if __name__ == "__main__":
    main()
