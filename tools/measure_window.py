#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The lesson in a real window under Xvfb with openbox, side by side with a bare SDL window.

Prints, for several alternating runs, launch to first picture of the bare window and launch
to the intro shown by the lesson (both read on the monotonic clock the programs report on);
then the lesson's RSS on the intro after 5 s and its idle CPU once the intro's animation is
over; then the window benchmark (a moving clip, a pencil move) with the X server's CPU, at
full screen and at 1280x720, presenting damage only and, for comparison, the way it was
done before (the whole stage through a streaming texture every frame).
Also the menu's CPU with its music playing (each thread's share), the RSS over a walk of
the 28 slides by clicks, and the CPU of a pointer move that draws nothing (the lesson's and
the X server's, moves paced as a hand gives them), each repeated (--repeat N), with
min / median / max.
  measure_window.py BUILD_DIR [--runs N] [--idle SECONDS] [--repeat N] [--lesson PROGRAM]
                    [--only launch|intro|menu|walk|moves|frame]...
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time


def start_x():
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    # Up to the newline: the server may write the number and the newline apart, and a pipe
    # closed between the two ends it with SIGPIPE.
    display = b""
    while not display.endswith(b"\n"):
        part = os.read(read, 64)
        if not part:
            break
        display += part
    display = display.decode().strip()
    os.close(read)
    if not display:
        raise RuntimeError("Xvfb did not start")
    os.environ["DISPLAY"] = ":" + display
    os.environ["SDL_VIDEODRIVER"] = "x11"
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    return server, wm


def launch(command, pattern, env, cpu=None):
    """Starts `command`; returns (process, ms from launch to the line matching `pattern`).
    The CPU the program says it used by then, all its threads, goes on the list `cpu`."""
    t0 = time.monotonic() * 1e3
    proc = subprocess.Popen(command, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True, env=env)
    for line in proc.stderr:
        m = re.search(pattern + r" at ([0-9.]+) ms(?:, CPU ([0-9.]+) ms)?", line)
        if m:
            if cpu is not None and m.group(2):
                cpu.append(float(m.group(2)))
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


def rss_mb(pid, field="VmRSS"):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(field + ":"):
            return int(line.split()[1]) / 1024
    return 0.0


def thread_cpu_ns(pid):
    """Each thread's CPU so far, by thread name (threads of one name added up)."""
    names = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            name = open(f"/proc/{pid}/task/{task}/comm").read().strip()
            names[name] = names.get(name, 0) + int(open(f"/proc/{pid}/task/{task}/schedstat").read().split()[0])
        except (OSError, ValueError):
            pass
    return names


def click(x, y, pause):
    """A click at stage point (x, y): the window is full screen on a 1920x1080 screen."""
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)
    time.sleep(pause)


def spread(values, unit, digits=1):
    return (f"{min(values):.{digits}f} / {statistics.median(values):.{digits}f} / "
            f"{max(values):.{digits}f} {unit} (min / median / max of {len(values)})")


INTRO_NEXT = (1836, 996)    # the intro's next button, and every slide's
MENU_TAB = (46, 490)        # the menu's tab that slides its panel out
FIRST_SECTION = (165, 375)  # the panel's first entry: slide 1
HOME = (84, 84)


def menu_idle(lesson, env, seconds):
    """CPU on the menu with its music playing, each thread's share, and the process's."""
    proc, _ = launch([lesson], "module shown", env)
    try:
        time.sleep(2)
        click(*INTRO_NEXT, 5)
        c0, t0 = thread_cpu_ns(proc.pid), time.monotonic()
        time.sleep(seconds)
        c1, t1 = thread_cpu_ns(proc.pid), time.monotonic()
    finally:
        stop(proc)
    span = (t1 - t0) * 1e9
    shares = {name: 100 * (c1.get(name, 0) - c0.get(name, 0)) / span for name in c1}
    return sum(shares.values()), shares


def walk(lesson, env, pause):
    """RSS on the intro, the peak over a walk of the 28 slides, and RSS on the menu after."""
    proc, _ = launch([lesson], "module shown", env)
    try:
        time.sleep(5)
        intro = rss_mb(proc.pid)
        click(*INTRO_NEXT, 3)
        click(*MENU_TAB, 1.5)
        click(*FIRST_SECTION, pause)
        for _ in range(27):
            click(*INTRO_NEXT, pause)
        peak = rss_mb(proc.pid, "VmHWM")
        click(*HOME, 5)
        menu = rss_mb(proc.pid)
    finally:
        stop(proc)
    return intro, peak, menu


def pointer_moves(lesson, env, server, count=300, hz=60):
    """CPU a pointer move costs the lesson and the X server, over a part of the intro with
    nothing under the pointer, one xdotool move every 1/hz s."""
    proc, _ = launch([lesson], "module shown", env)
    try:
        time.sleep(5)
        script = []
        for i in range(count):
            script += ["mousemove", str(700 + i % 200), str(300 + i // 200), "sleep", f"{1 / hz:.4f}"]
        c0, x0 = cpu_ns(proc.pid), cpu_ns(server.pid)
        subprocess.run(["xdotool"] + script, check=True)
        time.sleep(0.2)
        c1, x1 = cpu_ns(proc.pid), cpu_ns(server.pid)
    finally:
        stop(proc)
    return (c1 - c0) / count / 1e6, (x1 - x0) / count / 1e6


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--idle", type=float, default=30)
    parser.add_argument("--lesson", help="another build of the lesson to measure, e.g. an older one")
    parser.add_argument("--only", choices=["launch", "intro", "menu", "walk", "moves", "frame"], action="append",
                        help="measure only this (may be given again); all by default")
    parser.add_argument("--repeat", type=int, default=3, help="menu idles and slide walks, each")
    args = parser.parse_args()
    lesson = args.lesson or os.path.join(args.build, "koravi-numbers")
    bare = os.path.join(args.build, "bench", "koravi_bare_window")
    bench = os.path.join(args.build, "bench", "koravi_window_bench")

    want = set(args.only or ["launch", "intro", "menu", "walk", "moves", "frame"])
    print(f"{os.cpu_count()} cores; affinity {len(os.sched_getaffinity(0))}", flush=True)

    server, wm = start_x()
    home = tempfile.mkdtemp(prefix="koravi-measure-")  # settings and stars of its own
    try:
        env = dict(os.environ, SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", "dummy"),
                   KORAVI_REPORT_SHOWN="1", XDG_CONFIG_HOME=home, XDG_STATE_HOME=home)
        if "launch" in want:
            bare_ms, lesson_ms, bare_cpu, lesson_cpu = [], [], [], []
            for _ in range(args.runs):
                proc, ms = launch([bare], "first picture", env, bare_cpu)
                bare_ms.append(ms)
                stop(proc)
                proc, ms = launch([lesson], "module shown", env, lesson_cpu)
                lesson_ms.append(ms)
                stop(proc)
            b, l = statistics.median(bare_ms), statistics.median(lesson_ms)
            print(f"launch to first picture, bare SDL window: {spread(bare_ms, 'ms')}")
            print(f"launch to intro shown, the lesson:        {spread(lesson_ms, 'ms')}; "
                  f"{l / b:.2f}x the bare window")
            # What few cores must find room for: the CPU of all threads by then, less
            # the load of the machine than the times.
            if bare_cpu:
                print(f"  CPU by then, bare SDL window: {spread(bare_cpu, 'ms')}")
            if lesson_cpu:
                print(f"  CPU by then, the lesson, all threads: {spread(lesson_cpu, 'ms')}")

        if "intro" in want:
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

        if "menu" in want:
            totals, threads = [], {}
            for _ in range(args.repeat):
                total, shares = menu_idle(lesson, env, args.idle)
                totals.append(total)
                for name, share in shares.items():
                    threads.setdefault(name, []).append(share)
            print(f"CPU on the menu, music playing, over {args.idle:.0f} s: {spread(totals, '%', 3)}")
            for name, shares in sorted(threads.items(), key=lambda kv: -statistics.median(kv[1])):
                print(f"  thread {name:16} median {statistics.median(shares):.3f} %")

        if "walk" in want:
            intro, peak, menu = [], [], []
            for _ in range(args.repeat):
                i, p, m = walk(lesson, env, 2.5)
                intro.append(i), peak.append(p), menu.append(m)
            print(f"RSS on the intro:                 {spread(intro, 'MB')}")
            print(f"peak RSS over the 28 slides:      {spread(peak, 'MB')}")
            print(f"RSS on the menu again after them: {spread(menu, 'MB')}")
            print(f"  menu after the walk less the intro: {spread([m - i for i, m in zip(intro, menu)], 'MB')}")

        if "moves" in want:
            program, xserver = [], []
            for _ in range(args.repeat):
                p, x = pointer_moves(lesson, env, server)
                program.append(p), xserver.append(x)
            print(f"a pointer move drawing nothing, the lesson: {spread(program, 'ms', 3)}")
            print(f"  the X server (xdotool's moves too):     {spread(xserver, 'ms', 3)}")

        sys.stdout.flush()
        if "frame" in want and os.path.exists(bench) and not args.lesson:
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
