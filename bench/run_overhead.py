#!/usr/bin/env python3
"""Pairs whole processes: the client's run against a yardstick made of the bare tools, as
alternating pairs, and prints the medians of wall time and CPU time (user + system, the
children included) of each side and their ratio.

Usage: run_overhead.py N NAME -- CLIENT... -- STEP... [-- STEP...]
The client is one command; the yardstick is one or more commands run one after another."""
import os
import statistics
import subprocess
import sys
import time


def run(cmd, may_fail=False):
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = p.stdout.read() if p.stdout else b""
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0 and not may_fail:
        sys.stderr.write(out.decode(errors="replace"))
        sys.exit("failed (exit %d): %s" % (p.returncode, " ".join(cmd)))
    # wait4 gives the process's own rusage together with that of its waited-for children.
    return wall, ru.ru_utime + ru.ru_stime


def main():
    n, name = int(sys.argv[1]), sys.argv[2]
    groups, cur = [], None
    for a in sys.argv[3:]:
        if a == "--":
            cur = []
            groups.append(cur)
        else:
            cur.append(a)
    client, steps = groups[0], groups[1:]
    cw, cc, yw, yc = [], [], [], []
    for _ in range(n):
        # The client's exit status is part of what is measured (a run without targets ends
        # with 1), the tools' must be 0.
        w, c = run(client, may_fail=True)
        cw.append(w)
        cc.append(c)
        w = c = 0.0
        for s in steps:
            sw, sc = run(s)
            w, c = w + sw, c + sc
        yw.append(w)
        yc.append(c)
    m = statistics.median
    print("%s (median of %d pairs)" % (name, n))
    print("  client:    %9.1f ms wall %9.1f ms CPU" % (m(cw) * 1e3, m(cc) * 1e3))
    print("  yardstick: %9.1f ms wall %9.1f ms CPU" % (m(yw) * 1e3, m(yc) * 1e3))
    print("  ratio:     %9.4f wall    %9.4f CPU   (over: %+.1f ms wall)"
          % (m(cw) / m(yw), m(cc) / m(yc), (m(cw) - m(yw)) * 1e3))


if __name__ == "__main__":
    main()
