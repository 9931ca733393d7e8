#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The lesson in a real window under Xvfb with openbox, side by side with a bare SDL window.

Prints, for several alternating runs, launch to first picture of the bare window and launch
to the intro shown by the lesson (both read on the monotonic clock the programs report on);
then the lesson's RSS on the intro after 5 s and its idle CPU once the intro's animation is
over; then the window benchmark (a moving clip, a pencil move) with the X server's CPU, at
full screen and at 1280x720, presenting damage only and, for comparison, the way it was
done before (the whole stage through a streaming texture every frame).
  measure_window.py BUILD_DIR [--runs N] [--idle SECONDS] [--lesson PROGRAM]
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time


def start_x():
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    display = os.read(read, 64).decode().strip()
    os.close(read)
    if not display:
        raise RuntimeError("Xvfb did not start")
    os.environ["DISPLAY"] = ":" + display
    os.environ["SDL_VIDEODRIVER"] = "x11"
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    return server, wm


def launch(command, pattern, env):
    """Starts `command`; returns (process, ms from launch to the line matching `pattern`)."""
    t0 = time.monotonic() * 1e3
    proc = subprocess.Popen(command, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True, env=env)
    for line in proc.stderr:
        m = re.search(pattern + r" at ([0-9.]+) ms", line)
        if m:
            return proc, float(m.group(1)) - t0
    raise RuntimeError(f"{command[0]} ended without saying '{pattern}'")


def stop(proc):
    proc.terminate()
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def cpu_ns(pid):
    """All threads' CPU so far, from the scheduler's nanosecond counts."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            total += int(open(f"/proc/{pid}/task/{task}/schedstat").read().split()[0])
        except (OSError, ValueError):
            pass
    return total


def rss_mb(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    return 0.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--idle", type=float, default=30)
    parser.add_argument("--lesson", help="another build of the lesson to measure, e.g. an older one")
    args = parser.parse_args()
    lesson = args.lesson or os.path.join(args.build, "koravi-numbers")
    bare = os.path.join(args.build, "bench", "koravi_bare_window")
    bench = os.path.join(args.build, "bench", "koravi_window_bench")

    server, wm = start_x()
    try:
        env = dict(os.environ, SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", "dummy"),
                   KORAVI_REPORT_SHOWN="1")
        bare_ms, lesson_ms = [], []
        for _ in range(args.runs):
            proc, ms = launch([bare], "first picture", env)
            bare_ms.append(ms)
            stop(proc)
            proc, ms = launch([lesson], "module shown", env)
            lesson_ms.append(ms)
            stop(proc)
        b, l = statistics.median(bare_ms), statistics.median(lesson_ms)
        print(f"launch to first picture, bare SDL window: median {b:.1f} ms "
              f"({min(bare_ms):.1f}-{max(bare_ms):.1f}) over {args.runs} runs")
        print(f"launch to intro shown, the lesson:        median {l:.1f} ms "
              f"({min(lesson_ms):.1f}-{max(lesson_ms):.1f}); {l / b:.2f}x the bare window")

        proc, _ = launch([lesson], "module shown", env)
        time.sleep(5)
        print(f"RSS on the intro after 5 s: {rss_mb(proc.pid):.1f} MB")
        time.sleep(5)  # the intro's animation is over well before
        c0, x0, t0 = cpu_ns(proc.pid), cpu_ns(server.pid), time.monotonic()
        time.sleep(args.idle)
        c1, x1, t1 = cpu_ns(proc.pid), cpu_ns(server.pid), time.monotonic()
        span = (t1 - t0) * 1e9
        print(f"idle CPU on the intro over {args.idle:.0f} s: {100 * (c1 - c0) / span:.3f} % "
              f"(X server {100 * (x1 - x0) / span:.3f} %)")
        stop(proc)

        sys.stdout.flush()
        if os.path.exists(bench) and not args.lesson:
            bench_env = dict(env, KORAVI_XSERVER_PID=str(server.pid))
            for mode in ([], ["--texture"]):
                for size in (["1920", "1080"], ["1280", "720"]):
                    subprocess.run([bench] + mode + size, env=bench_env, check=True)
                    sys.stdout.flush()
    finally:
        stop(wm)
        stop(server)


if __name__ == "__main__":
    main()
