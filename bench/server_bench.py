#!/usr/bin/env python3
"""Measures blokzap-server as a service: runs verified and stored per second,
the latency of a submission and the server's memory, on SQLite and on
PostgreSQL, with one or several servers and 1, 2, 4 ... workers each.

Makes RUNS distinct recorded runs (build/blokzap-server-runs: short games,
each with a new row under its own name), starts the build's blokzap-server
(SERVERS of them on one database) on free loopback ports with a fresh
database and the real verifier, and sends every run from CLIENTS clients at
once, spread over the servers. Each run must end stored (201; a 202 is asked
again at its job, as the clients do, and the latency is to the answer).
Then reads from /proc the servers' peak memory and the processor time of the
servers and of the verifiers they ran. PostgreSQL is a throwaway one
(tools/throwaway_postgres.sh) in a temporary folder.

  bench/server_bench.py BUILD_DIR [--runs 400] [--clients 8] [--workers 1,2,4]
                        [--database sqlite,postgresql] [--servers 1]
  bench/server_bench.py BUILD_DIR --cluster [--runs 1000]
      the suite's kill test (two servers, one killed halfway, the database
      restarted) with that many runs, timed
"""
import argparse, http.client, json, os, re, statistics, subprocess, sys, tempfile, threading, time

TICK = os.sysconf("SC_CLK_TCK")
TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
THROWAWAY = os.path.join(TOP, "tools", "throwaway_postgres.sh")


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


def postgres_cpu(pg_dir):
    """The processor seconds of a PostgreSQL: its postmaster, the backends
    it reaped and those still running."""
    if not pg_dir:
        return 0.0
    master = int(open(os.path.join(pg_dir, "cluster", "data", "postmaster.pid")).readline())
    own, reaped = cpu(master)
    live = 0.0
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            stat = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
            if int(stat[1]) == master:
                live += sum(cpu(int(pid)))
        except (OSError, ValueError):
            pass
    return own + reaped + live


def psql(url, sql):
    return subprocess.run(["psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", url, "-c", sql],
                          check=True, capture_output=True, text=True).stdout.strip()


def database_bytes(database):
    """The database's size: SQLite's file and its log, PostgreSQL's
    pg_database_size (without its write-ahead log)."""
    if database.startswith("sqlite:"):
        path = database[len("sqlite:"):]
        return sum(os.path.getsize(p) for p in (path, path + "-wal") if os.path.exists(p))
    return int(psql(database, "SELECT pg_database_size(current_database())"))


def start_server(build, work, name, database, workers, queue):
    home = os.path.join(work, name)
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, BLOKZAP_SERVER_HOME=home)
    server = subprocess.Popen(
        [f"{build}/blokzap-server", "--listen", "127.0.0.1:0", "--rate", "0",
         "--workers", str(workers), "--queue", str(queue), "--site", work, "--database", database],
        env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    for line in server.stdout:
        m = re.search(r"on http://127\.0\.0\.1:(\d+)/", line)
        if m:
            return server, int(m.group(1))
    sys.exit("the server did not start")


def measure(build, work, runs, clients, workers, servers, database, pg_dir):
    """One configuration: every run sent once; the figures."""
    procs = [start_server(build, work, f"home{i}", database, workers, max(64, clients * 2))
             for i in range(servers)]
    idle_rss = sum(proc_status(p.pid, "VmRSS") for p, _ in procs)
    latencies, failures, later = [], [], [0]
    lock = threading.Lock()
    queue = list(runs)

    def client(number):
        port = procs[number % servers][1]
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=300)
        while True:
            with lock:
                if not queue:
                    break
                body = queue.pop()
            start = time.perf_counter()
            conn.request("POST", "/api/runs", body, {"Content-Type": "application/octet-stream"})
            response = conn.getresponse()
            answer = response.read()
            while response.status == 202:
                with lock:
                    later[0] += 1
                time.sleep(int(response.getheader("Retry-After", "1")))
                conn.request("GET", "/" + json.loads(answer)["job"])
                response = conn.getresponse()
                answer = response.read()
            took = time.perf_counter() - start
            with lock:
                latencies.append(took)
                if response.status not in (200, 201):
                    failures.append(response.status)
        conn.close()

    db_before = database_bytes(database)  # the schema, with no run
    cpu_before = [cpu(p.pid) for p, _ in procs]
    pg_before = postgres_cpu(pg_dir)
    start = time.perf_counter()
    threads = [threading.Thread(target=client, args=(i,)) for i in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    wall = time.perf_counter() - start
    cpu_after = [cpu(p.pid) for p, _ in procs]
    pg_after = postgres_cpu(pg_dir)
    peak = max(proc_status(p.pid, "VmHWM") for p, _ in procs)
    db_bytes = database_bytes(database) - db_before
    stored = None if database.startswith("sqlite:") else int(psql(database, "SELECT COUNT(*) FROM runs"))
    for p, _ in procs:
        p.terminate()
        p.wait()
    n = len(latencies)
    latencies.sort()
    return {
        "n": n, "wall": wall, "rate": n / wall, "failures": failures, "later": later[0],
        "p50": statistics.median(latencies), "p99": latencies[min(n - 1, int(n * 0.99))],
        "server_cpu": sum(a[0] - b[0] for a, b in zip(cpu_after, cpu_before)) / n,
        "verifier_cpu": sum(a[1] - b[1] for a, b in zip(cpu_after, cpu_before)) / n,
        "database_cpu": (pg_after - pg_before) / n,
        "idle_rss": idle_rss, "peak": peak, "db_per_run": db_bytes / n, "stored": stored,
    }


def cluster(build, runs):
    """The suite's kill test with RUNS runs, on a throwaway PostgreSQL."""
    with tempfile.TemporaryDirectory(prefix="bzbench") as work:
        os.chmod(work, 0o755)
        pg = os.path.join(work, "pg")
        subprocess.run([THROWAWAY, "start", pg], check=True, stdout=subprocess.DEVNULL)
        try:
            env = dict(os.environ, BLOKZAP_TEST_POSTGRES_DIR=pg, BLOKZAP_CLUSTER_RUNS=str(runs))
            start = time.perf_counter()
            done = subprocess.run([f"{build}/blokzap_server_tests", "--gtest_filter=ServerCluster.*"],
                                  env=env, capture_output=True, text=True)
            took = time.perf_counter() - start
        finally:
            subprocess.run([THROWAWAY, "stop", pg], stdout=subprocess.DEVNULL)
    said = [l for l in done.stdout.splitlines() if "sent again" in l or "OK" in l or "FAILED" in l]
    print("\n".join(said))
    print(f"the kill test with {runs} runs: {'passed' if done.returncode == 0 else 'FAILED'} in {took:.1f} s")
    return done.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=400)
    parser.add_argument("--clients", type=int, default=8)
    parser.add_argument("--workers", default=str(os.cpu_count()), help="a list: 1,2,4")
    parser.add_argument("--database", default="sqlite", help="a list: sqlite,postgresql")
    parser.add_argument("--servers", type=int, default=1, help="servers on one database (PostgreSQL)")
    parser.add_argument("--cluster", action="store_true", help="time the kill test with --runs runs")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    if args.cluster:
        return cluster(build, args.runs)

    failed = False
    # A short folder: PostgreSQL's socket lives in it.
    with tempfile.TemporaryDirectory(prefix="bzbench") as work:
        os.chmod(work, 0o755)  # for PostgreSQL, run as its own user under root
        runs_dir = os.path.join(work, "runs")
        os.mkdir(runs_dir)
        subprocess.run([f"{build}/blokzap-server-runs", runs_dir, str(args.runs), "BENCH"], check=True,
                       stdout=subprocess.DEVNULL)
        runs = [open(os.path.join(runs_dir, f), "rb").read() for f in sorted(os.listdir(runs_dir))]
        size = statistics.mean(len(r) for r in runs)
        engines = args.database.split(",")
        pg = os.path.join(work, "pg")
        admin = None
        if "postgresql" in engines:
            admin = subprocess.run([THROWAWAY, "start", pg], check=True, capture_output=True,
                                   text=True).stdout.strip()
        try:
            print(f"{len(runs)} runs of {size / 1024:.1f} KiB on average, {args.clients} clients, "
                  f"{args.servers} server(s), {os.cpu_count()} cores, load average "
                  f"{os.getloadavg()[0]:.1f} at the start")
            print("| database | workers | runs/s | p50 ms | p99 ms | 202s | server ms/run | verifier ms/run "
                  "| PostgreSQL ms/run | peak MiB | KiB/run |")
            print("|---|---|---|---|---|---|---|---|---|---|---|")
            count = 0
            for engine in engines:
                for workers in [int(w) for w in args.workers.split(",")]:
                    count += 1
                    servers = args.servers if engine == "postgresql" else 1
                    if engine == "postgresql":
                        name = f"bench{count}"
                        psql(admin, f"CREATE DATABASE {name}")
                        database = admin.replace("/postgres?", f"/{name}?")
                    else:
                        database = f"sqlite:{work}/world{count}.sqlite"
                    f = measure(build, work, runs, args.clients, workers, servers, database,
                                pg if engine == "postgresql" else None)
                    failed = failed or bool(f["failures"]) or (f["stored"] is not None and f["stored"] != len(runs))
                    print(f"| {engine}{' x' + str(servers) if servers > 1 else ''} | {workers} | "
                          f"{f['rate']:.1f} | {f['p50'] * 1000:.0f} | {f['p99'] * 1000:.0f} | {f['later']} | "
                          f"{f['server_cpu'] * 1000:.1f} | {f['verifier_cpu'] * 1000:.1f} | "
                          f"{f['database_cpu'] * 1000:.1f} | "
                          f"{f['peak'] / 1024:.1f} | {f['db_per_run'] / 1024:.1f} |"
                          + (f" failures: {sorted(set(f['failures']))}" if f["failures"] else ""),
                          flush=True)
        finally:
            if admin:
                subprocess.run([THROWAWAY, "stop", pg], stdout=subprocess.DEVNULL)
    print(f"load average {os.getloadavg()[0]:.1f} at the end")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
