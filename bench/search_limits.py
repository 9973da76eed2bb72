#!/usr/bin/env python3
"""The search against the limits of this machine, each figure beside a
reference measured in the same run: interleaved rounds (every program once
per round, in a rotating order), each ratio taken within its round, then the
median of the rounds. The load average is printed per round.

    search_limits.py KOB_HEADLESS REFERENCE TMPDIR [ROUNDS]

REFERENCE is bench/pread_reference.cpp built: N threads of positioned reads
of B bytes. Cases:
  sparse   absent 12-byte pattern in a 64 GiB and a 1 TiB sparse file (all
           hole) against grep -c -F on the same file (KOB_LIMITS_SPARSE_GIB,
           default "64 1024")
  keys     the CPU of an 'n' to a match 73 bytes away against a page down
  warm     1 GiB in the page cache: the reference's best block size for 1, 2,
           4 and 8 threads, and kob's search (both ways) against the
           reference with kob's thread count, wall and CPU
  onecore  the same file under taskset -c 0: kob against cat
  cold     the file evicted (posix_fadvise DONTNEED, checked with fincore):
           backwards against forwards
Wall times of kob are the search alone: the same keys with Escape instead of
Enter are measured in the same round and taken off; so is CPU time.
KOB_LIMITS_CASES picks cases (default: all, in the order above).
"""
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import time

KOB, REFERENCE, TMP = sys.argv[1], sys.argv[2], sys.argv[3]
ROUNDS = int(sys.argv[4]) if len(sys.argv) > 4 else 7
CASES = os.environ.get("KOB_LIMITS_CASES", "sparse keys warm onecore cold").split()
MIB = 1024 * 1024
NOT_FOUND = "SEARCH PATTERN NOT FOUND"


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def run(cmd, stdout=subprocess.PIPE):
    """Wall and CPU nanoseconds of a command, and its output."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.perf_counter_ns()
    p = subprocess.run(cmd, stdout=stdout, stderr=subprocess.DEVNULL)
    wall = time.perf_counter_ns() - t0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1e9
    return wall, cpu, p.stdout.decode("latin-1") if p.stdout else ""


def kob(path, keys, prefix=()):
    return run(list(prefix) + [KOB, "--size", "80x25", "--keys", keys, "--", "-r", path])


def bottom(out):
    rows = [line for line in out.splitlines() if line.startswith("text 24 ")]
    return rows[-1] if rows else ""


def search(path, keys_before, keys_after, expect, prefix=()):
    """The search's own wall and CPU time: the keys with Enter, less the same
    keys with Escape instead."""
    wall, cpu, out = kob(path, keys_before + "<Enter>" + keys_after, prefix)
    if expect not in bottom(out):
        print("WRONG RESULT:", bottom(out))
        global status
        status = 1
    base_wall, base_cpu, _ = kob(path, keys_before + "<Esc>", prefix)
    return max(wall - base_wall, 1), max(cpu - base_cpu, 1)


def median(values):
    return statistics.median(values)


def fmt_ms(ns):
    return "%9.3f" % (ns / 1e6)


def spread(values):
    """The rounds' range, where the disk or the load, not the program, may
    decide a median."""
    return "(rounds %s to %s ms)" % (fmt_ms(min(values)).strip(), fmt_ms(max(values)).strip())


def rounds(programs):
    """Runs each program once per round in a rotating order; returns the
    list of results of each program, by name."""
    results = {name: [] for name, _ in programs}
    for r in range(ROUNDS):
        order = programs[r % len(programs) :] + programs[: r % len(programs)]
        for name, fn in order:
            results[name].append(fn())
        print("  round %d: load %s" % (r + 1, load()), flush=True)
    return results


def row(label, value, unit, goal=""):
    print("%-64s %12s %s  %s" % (label, value, unit, goal))


def hex_keys(data):
    return "<Right>" + data.hex().upper()


status = 0


def random_file(path, size):
    piece = os.urandom(64 * MIB).translate(bytes(range(253)) + b"\x00\x01\x02")
    with open(path, "wb") as f:
        left = size
        while left > 0:
            f.write(piece[: min(left, len(piece))])
            left -= len(piece)


def case_sparse():
    pattern = "kob-absent12"
    sizes = {"64": ("64 GiB", 64 << 30), "1024": ("1 TiB", 1 << 40)}
    for key in os.environ.get("KOB_LIMITS_SPARSE_GIB", "64 1024").split():
        label, size = sizes[key]
        path = os.path.join(TMP, "sparse.bin")
        with open(path, "wb") as f:
            f.truncate(size)
        tail = ":%d<Enter>" % (size - 1)

        def whole(keys):
            """kob's whole run, as grep's is: start, search, end; and the
            search alone."""
            wall, _, out = kob(path, keys + "<Enter>" + ("p" if keys.startswith(":") else ""))
            if NOT_FOUND not in bottom(out):
                print("WRONG RESULT:", bottom(out))
            return wall, wall - kob(path, keys + "<Esc>")[0]

        res = rounds(
            [
                ("forward", lambda: whole("/" + pattern)),
                ("backward", lambda: whole(tail + "/" + pattern)),
                ("grep", lambda: run(["grep", "-c", "-F", pattern, path], stdout=subprocess.DEVNULL)[:2]),
            ]
        )
        grep = [g[0] for g in res["grep"]]
        for way in ("forward", "backward"):
            ratios = [k[0] / g for k, g in zip(res[way], grep)]
            row(
                "sparse %s, absent pattern %s: kob's whole run" % (label, way),
                fmt_ms(median([k[0] for k in res[way]])),
                "ms",
                "(the search alone %s ms)" % fmt_ms(median([k[1] for k in res[way]])).strip(),
            )
            row(
                "  x grep -c -F's whole run (%s ms; grep has no backward: the same forward read)"
                % fmt_ms(median(grep)).strip(),
                "%.2f" % median(ratios),
                "x",
                "(goal <= 2)" if way == "forward" else "",
            )
        os.unlink(path)


def case_keys():
    path = os.path.join(TMP, "keys.bin")
    marker = b"kob-n-marker"
    data = bytearray(os.urandom(16 * MIB).translate(bytes(range(253)) + b"\x00\x01\x02"))
    for at in range(0, len(data) - len(marker), 73):
        data[at : at + len(marker)] = marker
    with open(path, "wb") as f:
        f.write(data)
    count = 2000

    def per_key(keys_with, keys_without):
        with_cpu = kob(path, keys_with)[1]
        without_cpu = kob(path, keys_without)[1]
        return max(with_cpu - without_cpu, 0) / count

    res = rounds(
        [
            ("n", lambda: per_key("/kob-n-marker<Enter><x6E*%d>" % count, "/kob-n-marker<Enter>")),
            ("pgdn", lambda: per_key("<PgDn*%d>" % count, "")),
        ]
    )
    ratios = [n / max(p, 1) for n, p in zip(res["n"], res["pgdn"])]
    row("'n' to a match 73 bytes away: CPU per key", "%.1f" % (median(res["n"]) / 1e3), "us")
    row("page down: CPU per key", "%.1f" % (median(res["pgdn"]) / 1e3), "us")
    row("  'n' x page down", "%.2f" % median(ratios), "x", "(goal <= 4)")
    os.unlink(path)


def reference(path, threads, block):
    out = subprocess.run([REFERENCE, path, str(threads), str(block)], stdout=subprocess.PIPE).stdout.split()
    return int(out[0]), int(out[1])


def warm_file():
    path = os.path.join(TMP, "warm.bin")
    if not os.path.exists(path):
        random_file(path, 1024 * MIB)
    subprocess.run(["cat", path], stdout=subprocess.DEVNULL)
    return path


_RNG = random.Random(5)
ABSENT = b"\xfd" + bytes(_RNG.randrange(253) for _ in range(11))


def kob_threads():
    return min(len(os.sched_getaffinity(0)), 8)


def case_warm():
    path = warm_file()
    size = os.path.getsize(path)
    blocks = [32 << 10, 64 << 10, 128 << 10, 256 << 10, 1 << 20]
    counts = [1, 2, 4, 8]
    programs = [("ref %d %d" % (n, b), (lambda n=n, b=b: reference(path, n, b))) for n in counts for b in blocks]
    tail = ":%d<Enter>" % (size - 1)
    programs.append(("kob forward", lambda: search(path, "/" + hex_keys(ABSENT), "", NOT_FOUND)))
    programs.append(("kob backward", lambda: search(path, tail + "/" + hex_keys(ABSENT), "p", NOT_FOUND)))
    programs.append(("cat", lambda: run(["cat", path], stdout=subprocess.DEVNULL)[:2]))
    res = rounds(programs)
    best = {}
    for n in counts:
        b = min(blocks, key=lambda b: median([r[0] for r in res["ref %d %d" % (n, b)]]))
        best[n] = b
        row(
            "reference, %d thread(s): best block %d KiB" % (n, b >> 10),
            fmt_ms(median([r[0] for r in res["ref %d %d" % (n, b)]])),
            "ms",
            "(CPU %s ms)" % fmt_ms(median([r[1] for r in res["ref %d %d" % (n, b)]])).strip(),
        )
    n = kob_threads()
    ref = res["ref %d %d" % (n, best[n])] if n in best else None
    row("cat", fmt_ms(median([c[0] for c in res["cat"]])), "ms")
    for way in ("forward", "backward"):
        k = res["kob " + way]
        row(
            "kob, warm 1 GiB, absent 12 bytes, %s (%d threads)" % (way, n),
            fmt_ms(median([x[0] for x in k])),
            "ms",
            "(CPU %s ms)" % fmt_ms(median([x[1] for x in k])).strip(),
        )
        if ref:
            row(
                "  x reference with %d threads at %d KiB: wall" % (n, best[n] >> 10),
                "%.2f" % median([a[0] / b[0] for a, b in zip(k, ref)]),
                "x",
                "(goal <= 1.25)",
            )
            row("  x reference: CPU", "%.2f" % median([a[1] / b[1] for a, b in zip(k, ref)]), "x", "(goal <= 1.3)")
        row("  x cat: wall", "%.2f" % median([a[0] / b[0] for a, b in zip(k, res["cat"])]), "x")


def case_onecore():
    path = warm_file()
    one = ["taskset", "-c", "0"]
    res = rounds(
        [
            ("kob", lambda: search(path, "/" + hex_keys(ABSENT), "", NOT_FOUND, one)),
            ("cat", lambda: run(one + ["cat", path], stdout=subprocess.DEVNULL)[:2]),
        ]
    )
    for label, name in (("kob forward, warm 1 GiB", "kob"), ("cat", "cat")):
        times = [k[0] for k in res[name]]
        row("taskset -c 0: " + label, fmt_ms(median(times)), "ms", spread(times))
    row("  kob x cat", "%.2f" % median([a[0] / b[0] for a, b in zip(res["kob"], res["cat"])]), "x", "(goal <= 1.05)")


def evict(path):
    fd = os.open(path, os.O_RDONLY)
    os.fdatasync(fd)
    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    os.close(fd)
    if shutil.which("fincore"):
        out = subprocess.run(["fincore", "-n", "-b", "-o", "RES", path], stdout=subprocess.PIPE).stdout.split()
        return int(out[0]) if out else -1
    return -1


def case_cold():
    path = warm_file()
    size = os.path.getsize(path)
    tail = ":%d<Enter>" % (size - 1)
    left = []

    def cold(keys_before, keys_after):
        left.append(evict(path))
        wall, cpu, out = kob(path, keys_before + "<Enter>" + keys_after)
        if NOT_FOUND not in bottom(out):
            print("WRONG RESULT:", bottom(out))
        base = kob(path, keys_before + "<Esc>")
        return wall - base[0], cpu - base[1]

    res = rounds(
        [
            ("forward", lambda: cold("/" + hex_keys(ABSENT), "")),
            ("backward", lambda: cold(tail + "/" + hex_keys(ABSENT), "p")),
        ]
    )
    print("  bytes of the file left in the page cache after each eviction (fincore): max %d" % max(left))
    for way in ("forward", "backward"):
        times = [k[0] for k in res[way]]
        row("cold 1 GiB, " + way, fmt_ms(median(times)), "ms", spread(times))
    row(
        "  backward x forward",
        "%.2f" % median([b[0] / f[0] for f, b in zip(res["forward"], res["backward"])]),
        "x",
        "(goal <= 1.1)",
    )


for case in CASES:
    print("\n== limits: %s (%d rounds; load average at the start %s)" % (case, ROUNDS, load()), flush=True)
    globals()["case_" + case]()
sys.exit(status)
