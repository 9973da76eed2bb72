"""bench/compare's rounds: the comparison walk (bench/compare_walk.cpp)
beside `cat A B > /dev/null` and `cmp A B` on the same files, in
interleaved rounds whose order rotates; each ratio is taken within a
round, then the median of the rounds. The load average is printed after
each round. Then two sparse files of 1 TiB differing near the end: the
walk's time and peak memory beside the search's walk on one of them."""

import statistics
import subprocess
import sys
import time


def timed(argv):
    start = time.perf_counter()
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start, done.stdout.decode("latin-1").strip()


def load():
    with open("/proc/loadavg") as average:
        return float(average.read().split()[0])


def main():
    walk, folder, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    a, b, c = ("%s/%s" % (folder, name) for name in "ABC")
    cases = [
        ("cat A B > /dev/null", ["sh", "-c", 'cat "$0" "$1" >/dev/null', a, b], None),
        ("cmp A B", ["cmp", a, b], "differ"),
        ("kob walk forward, 0 to the last byte", [walk, "forward", a, b], "found 1073741823"),
        ("kob walk backward, end to byte 0 (A, C)", [walk, "backward", a, c], "found 0 "),
    ]
    times = {name: [] for name, _, _ in cases}
    loads = []
    for r in range(rounds):
        shift = r % len(cases)
        for name, argv, expect in cases[shift:] + cases[:shift]:
            seconds, output = timed(argv)
            if expect is not None and expect not in output:
                print("WRONG RESULT: %s: %s" % (name, output))
                return 1
            times[name].append(seconds)
        loads.append(load())
        print("round %d of %d, load %.2f" % (r + 1, rounds, loads[-1]), file=sys.stderr, flush=True)
    reference = times[cases[0][0]]
    print("%-42s %10s %10s %8s" % ("two 1 GiB files in the page cache", "median ms", "min ms", "x cat"))
    for name, _, _ in cases:
        ratio = statistics.median(t / ref for t, ref in zip(times[name], reference))
        print(
            "%-42s %10.1f %10.1f %8.2f" % (name, statistics.median(times[name]) * 1000, min(times[name]) * 1000, ratio)
        )
    print("goal: the forward walk within 1.20 x cat")
    print("load average (1 minute) after each round: %s" % " ".join("%.1f" % x for x in loads))
    print()
    print("%-42s %10s %10s" % ("two 1 TiB sparse files, B's byte 1 MiB before the end", "median ms", "VmHWM KiB"))
    sparse = [
        ("kob walk forward", [walk, "forward", folder + "/SA", folder + "/SB"]),
        ("kob walk backward", [walk, "backward", folder + "/SA", folder + "/SB"]),
        ("kob search walk, absent pattern, SA alone", [walk, "search", folder + "/SA"]),
    ]
    for name, argv in sparse:
        runs = [timed(argv)[1].split() for _ in range(rounds)]
        ms = statistics.median(int(words[0]) / 1e6 for words in runs)
        peak = max(int(words[3]) for words in runs)
        print("%-54s %10.2f %10d" % (name, ms, peak))
    return 0


if __name__ == "__main__":
    sys.exit(main())
