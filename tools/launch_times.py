#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Exec to exit of `PROGRAM --version`, nearly all of it the dynamic loader's work: runs each
program given in turn, RUNS times (41 unless --runs), and prints min/median/max and the
core count. Compare builds of the same type: one before a change, one after.
  launch_times.py [--runs N] PROGRAM...
"""
import argparse
import os
import statistics
import subprocess
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=41)
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    times = {p: [] for p in args.programs}
    for _ in range(args.runs):
        for p in args.programs:
            t = time.monotonic()
            subprocess.run([p, "--version"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            times[p].append((time.monotonic() - t) * 1000)
    for p in args.programs:
        v = sorted(times[p])
        print(f"{p}: min {v[0]:.2f} ms, median {statistics.median(v):.2f} ms, max {v[-1]:.2f} ms "
              f"over {args.runs} runs; {os.cpu_count()} cores")


if __name__ == "__main__":
    main()
