#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Launch to picture of the bare SDL window and of each lesson given, taken in turn within
one Xvfb session (as tools/measure_window.py takes them), so that the machine's load, which
moves the times by more than most changes do, falls on every program alike. Prints for
each min/median/max of the time and of the CPU all its threads used by then, with the
ratio of the medians to the bare window's. Run it under taskset for few cores:
  taskset -c 2,3 python3 tools/launch_compare.py build/bench OLD/koravi-numbers build/bench/koravi-numbers
  launch_compare.py [--runs N] BUILD LESSON...
"""
import argparse
import os
import statistics
import tempfile

import measure_window as mw


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("build", help="holds bench/koravi_bare_window")
    parser.add_argument("lessons", nargs="+")
    args = parser.parse_args()
    bare = os.path.join(args.build, "bench", "koravi_bare_window")
    names = ["bare window"] + args.lessons
    times = {n: [] for n in names}
    cpu = {n: [] for n in names}
    server, wm = mw.start_x()
    home = tempfile.mkdtemp(prefix="koravi-measure-")  # settings and stars of its own
    env = dict(os.environ, SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", "dummy"), KORAVI_REPORT_SHOWN="1",
               XDG_CONFIG_HOME=home, XDG_STATE_HOME=home)
    try:
        for _ in range(args.runs):
            for n in names:
                first = n == "bare window"
                proc, ms = mw.launch([bare if first else n], "first picture" if first else "module shown", env, cpu[n])
                times[n].append(ms)
                mw.stop(proc)
    finally:
        wm.terminate()
        server.terminate()
        wm.wait()
        server.wait()
    print(f"{os.cpu_count()} cores; affinity {len(os.sched_getaffinity(0))}; {args.runs} runs each, in turn")
    base = statistics.median(times["bare window"])
    for n in names:
        print(f"{n}: {mw.spread(times[n], 'ms')}, {statistics.median(times[n]) / base:.2f}x; "
              f"CPU {mw.spread(cpu[n], 'ms')}")


if __name__ == "__main__":
    main()
