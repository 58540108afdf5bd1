#!/usr/bin/env python3
"""Measures blokzap-server as a service: runs verified and stored per second,
the latency of a submission and the server's memory.

Makes RUNS distinct recorded runs (build/blokzap-server-runs: short games,
each with a new row under its own name), starts the build's blokzap-server
on a free loopback port with a fresh database and the real verifier, and
sends every run from CLIENTS clients at once. Each answer must be 201.
Then reads from /proc the server's peak memory and the processor time of
the server and of the verifiers it ran.

  bench/server_bench.py BUILD_DIR [--runs 400] [--clients 8] [--workers N]
"""
import argparse, http.client, os, re, statistics, subprocess, sys, tempfile, threading, time

TICK = os.sysconf("SC_CLK_TCK")


def proc_status(pid, key):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(key + ":"):
            return int(line.split()[1])
    return 0


def cpu(pid):
    """The process's processor seconds, and those of its reaped children."""
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    own = (int(fields[11]) + int(fields[12])) / TICK
    children = (int(fields[13]) + int(fields[14])) / TICK
    return own, children


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=400)
    parser.add_argument("--clients", type=int, default=8)
    parser.add_argument("--workers", type=int, default=os.cpu_count())
    args = parser.parse_args()
    build = os.path.abspath(args.build)

    with tempfile.TemporaryDirectory() as work:
        runs_dir = os.path.join(work, "runs")
        os.mkdir(runs_dir)
        make = [f"{build}/blokzap-server-runs", runs_dir, str(args.runs), "BENCH"]
        subprocess.run(make, check=True, stdout=subprocess.DEVNULL)
        runs = [open(os.path.join(runs_dir, f), "rb").read() for f in sorted(os.listdir(runs_dir))]

        env = dict(os.environ, BLOKZAP_SERVER_HOME=os.path.join(work, "home"))
        server = subprocess.Popen(
            [f"{build}/blokzap-server", "--listen", "127.0.0.1:0", "--rate", "0",
             "--workers", str(args.workers), "--queue", str(max(64, args.clients * 2)),
             "--site", work],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        port = None
        for line in server.stdout:
            m = re.search(r"on http://127\.0\.0\.1:(\d+)/", line)
            if m:
                port = int(m.group(1))
                break
        if port is None:
            sys.exit("the server did not start")
        idle_rss = proc_status(server.pid, "VmRSS")

        latencies = []
        failures = []
        lock = threading.Lock()
        queue = list(runs)

        def client():
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=300)
            while True:
                with lock:
                    if not queue:
                        break
                    body = queue.pop()
                start = time.perf_counter()
                conn.request("POST", "/api/runs", body, {"Content-Type": "application/octet-stream"})
                response = conn.getresponse()
                response.read()
                took = time.perf_counter() - start
                with lock:
                    latencies.append(took)
                    if response.status != 201:
                        failures.append(response.status)
            conn.close()

        cpu_before = cpu(server.pid)
        start = time.perf_counter()
        threads = [threading.Thread(target=client) for _ in range(args.clients)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        wall = time.perf_counter() - start
        cpu_after = cpu(server.pid)
        peak = proc_status(server.pid, "VmHWM")
        database = os.path.join(work, "home", "world.sqlite")
        db_bytes = os.path.getsize(database) + (os.path.getsize(database + "-wal")
                                                if os.path.exists(database + "-wal") else 0)
        server.terminate()
        server.wait()

    n = len(latencies)
    latencies.sort()
    rate = n / wall
    server_cpu = cpu_after[0] - cpu_before[0]
    verifier_cpu = cpu_after[1] - cpu_before[1]
    size = statistics.mean(len(r) for r in runs)
    print(f"{n} runs of {size / 1024:.1f} KiB on average, {args.clients} clients, "
          f"{args.workers} workers, {os.cpu_count()} cores")
    print(f"answers other than 201: {len(failures)} {sorted(set(failures)) if failures else ''}")
    print(f"runs verified and stored: {rate:.1f} per second ({wall:.1f} s)")
    print(f"submission latency: median {statistics.median(latencies) * 1000:.0f} ms, "
          f"p99 {latencies[min(n - 1, int(n * 0.99))] * 1000:.0f} ms")
    print(f"processor time per run: server {server_cpu / n * 1000:.1f} ms, "
          f"verifier {verifier_cpu / n * 1000:.1f} ms")
    print(f"server memory: {idle_rss / 1024:.1f} MiB resident at start, peak {peak / 1024:.1f} MiB")
    print(f"database: {db_bytes / n / 1024:.1f} KiB per run")
    per_day = rate * 86400
    print(f"a million runs a day is {1e6 / 86400:.1f} runs a second: "
          f"{'within' if per_day >= 1e6 else 'beyond'} this machine's {per_day / 1e6:.2f} million a day")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
