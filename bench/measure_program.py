#!/usr/bin/env python3
"""Measures the real game from outside, as a player's machine sees it.

Starts the game in a fresh copy of a data folder on the current X display
(run it under Xvfb), answers the high-score screen, the title menu and the
FIRST ZONE prompt with xdotool, lets the game run untouched and reads the
process's processor time and peak memory from /proc.

  bench/measure_program.py BINARY DATA_DIR [--size 960x720] [--seconds 10]
                           [--runs 3] [--idle] [--env NAME=VALUE ...]
                           [--shot FILE.png]

--idle measures the high-score screen instead of a game. Prints one line per
run and the median.
"""
import argparse, os, shutil, statistics, subprocess, sys, tempfile, time

TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            fields = open(f"/proc/{pid}/task/{tid}/stat").read().rsplit(")", 1)[1].split()
        except FileNotFoundError:
            continue
        total += int(fields[11]) + int(fields[12])  # utime, stime
    return total / TICK


def cpu_of_process(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    # utime, stime, and those of waited-for children (none here)
    return (int(fields[11]) + int(fields[12])) / TICK


def status(pid, key):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(key + ":"):
            return int(line.split()[1])
    return 0


def xdo(*args):
    subprocess.run(["xdotool", *args], check=False, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def one_run(a):
    folder = tempfile.mkdtemp(prefix="blokzap-measure-")
    try:
        for name in os.listdir(a.data):
            if not name.startswith("."):
                shutil.copy(os.path.join(a.data, name), folder)
        w, h = (int(v) for v in a.size.split("x"))
        env = dict(os.environ)
        for kv in a.env:
            k, v = kv.split("=", 1)
            env[k] = v
        proc = subprocess.Popen([a.binary], cwd=folder, env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The window, found by its process, resized to the wanted size.
        wid = None
        for _ in range(200):
            out = subprocess.run(["xdotool", "search", "--pid", str(proc.pid)],
                                 capture_output=True, text=True).stdout.split()
            if out:
                wid = out[-1]
                break
            time.sleep(0.02)
        if wid is None:
            proc.kill()
            sys.exit("no window")
        xdo("windowsize", wid, str(w), str(h))
        xdo("windowfocus", wid)
        time.sleep(3.0)  # start-up and the title
        if not a.idle:
            for key, pause in (("space", 1.5), ("1", 1.0), ("Return", 2.0)):
                xdo("key", "--window", wid, key)
                time.sleep(pause)
        c0, t0 = cpu_of_process(proc.pid), time.monotonic()
        time.sleep(a.seconds)
        c1, t1 = cpu_of_process(proc.pid), time.monotonic()
        hwm = status(proc.pid, "VmHWM")
        if a.shot:
            subprocess.run(["import", "-window", wid, a.shot], check=False)
        proc.kill()
        proc.wait()
        return 100.0 * (c1 - c0) / (t1 - t0), hwm / 1024.0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("binary")
    p.add_argument("data")
    p.add_argument("--size", default="960x720")
    p.add_argument("--seconds", type=float, default=10.0)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--idle", action="store_true")
    p.add_argument("--env", action="append", default=[])
    p.add_argument("--shot", help="a screenshot of the window at the end, to this file")
    a = p.parse_args()
    results = []
    for i in range(a.runs):
        cpu, mb = one_run(a)
        print(f"run {i + 1}: {cpu:5.1f}% of a core, peak {mb:6.1f} MB", flush=True)
        results.append((cpu, mb))
    print(f"median: {statistics.median(r[0] for r in results):5.1f}% of a core, "
          f"peak {statistics.median(r[1] for r in results):6.1f} MB")


if __name__ == "__main__":
    main()
