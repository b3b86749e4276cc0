#!/usr/bin/env python3
"""Whole-client benchmarks against the local test game server, under Xvfb.

  bench/client_session.py [--build DIR] [--lines N] [--idle-seconds S] [--starts K] [--logins L]

1. Received text: the test server sends N lines (default 200,000) of representative game text
   (about 70 bytes each, ANSI colours, a tag every tenth line) to the real client. The client's
   CPU time (user + system, from its own /proc usage) while it takes them in, minus its idle
   cost over the same time, divided by N; beside it, `openssl s_client` receiving the same bytes
   from `openssl s_server` on loopback. Aim: at most 2 us of client CPU per line.
2. Idle: the client connected and idle for S seconds (default 60); CPU as a share of one core.
   Aim: at most 1 %.
3. Start to authenticated session: wall time from starting the client to the version report the
   client sends once its session is authenticated (best and median of K starts). Aim: < 0.5 s.
4. Login burst: the server sends L "login" events at once (default 300; the same character each
   time, then L alternating between two characters). The client's CPU time from the burst until
   it is quiet again, minus its idle cost, in total and per login. All logins arrive in one
   main-loop pass, so the total is how long the window stops answering. Aim: a burst of 300
   keeps the window frozen for less than a second.

Runs itself under xvfb-run when DISPLAY is not set. Everything listens on 127.0.0.1 only and
every process and file it makes is gone when it ends.
"""
import argparse
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def wait_for(predicate, timeout, what):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return
        time.sleep(0.002)
    raise RuntimeError(f"timed out waiting for {what}")


def file_has(path, text):
    try:
        with open(path) as f:
            return text in f.read()
    except FileNotFoundError:
        return False


def game_lines(count):
    """Representative game text: room descriptions, combat, chat, prompts; colours throughout."""
    rng = random.Random(7)
    words = ("the wolf moor heather stone old track runs north south east west dark wood "
             "grey cold wind rain you see a an of to and is are hits misses snarls").split()
    colours = ["\\e[0m", "\\e[1;31m", "\\e[32m", "\\e[1;33m", "\\e[36m", "\\e[1;37m"]
    lines = []
    for i in range(count):
        text = " ".join(rng.choice(words) for _ in range(9))
        line = f"{rng.choice(colours)}{text[:30]}\\e[0m {text[30:]}"
        if i % 10 == 9:
            line += ";sgroup;Ana 57 100;egroup;"
        pad = 70 - len(line.replace("\\e", "\x1b"))
        if pad > 0:
            line += "." * pad
        lines.append(line)
    return lines


class Session:
    def __init__(self, args, work, script, tag):
        self.work = work
        self.home = os.path.join(work, "home-" + tag)
        os.makedirs(self.home, exist_ok=True)
        self.record = os.path.join(work, "record-" + tag)
        port_file = os.path.join(work, "port-" + tag)
        env = dict(os.environ)
        env["QUELLMOOR_KEY_DIR"] = os.path.join(args.source, "data", "keys")
        self.server = subprocess.Popen(
            [os.path.join(args.build, "bin", "quellmoor-testserver"), "--port", "0",
             "--port-file", port_file, "--record", self.record, "--script", script,
             "--max-seconds", "600"],
            stderr=subprocess.DEVNULL, env=env)
        wait_for(lambda: os.path.exists(port_file) and os.path.getsize(port_file) > 0, 30,
                 "the server's port")
        with open(port_file) as f:
            port = f.read().strip()
        env["HOME"] = self.home
        env["QUELLMOOR_GAME_HOST"] = "127.0.0.1:" + port
        # The soundpack updater (5 s after start) goes to a closed loopback port, never out.
        env["QUELLMOOR_WEB_HOST"] = "127.0.0.1:1"
        self.env = env
        self.client = None

    def start_client(self, client_path):
        self.started = time.monotonic()
        self.client = subprocess.Popen([client_path], cwd=self.home, env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def authenticated(self):
        return file_has(self.record, "service=versioninfo")

    def close(self):
        for p in (self.client, self.server):
            if p and p.poll() is None:
                p.send_signal(signal.SIGKILL)
                p.wait()


def bench_received_text(args, work):
    lines = game_lines(args.lines)
    script = os.path.join(work, "text.txt")
    per_step = 100
    with open(script, "w") as f:
        f.write("wait 1.5\n")
        for i in range(0, len(lines), per_step):
            f.write("text " + "\\n".join(lines[i:i + per_step]) + "\\n\n")
        f.write("wait 600\n")
    raw_bytes = sum(len(l.replace("\\e", "\x1b")) + 1 for l in lines)

    s = Session(args, work, script, "text")
    try:
        s.start_client(args.client)
        wait_for(s.authenticated, 60, "authentication")
        pid = s.client.pid
        # Everything from authentication on counts, idle ticks included (a conservative figure).
        start_cpu, start = cpu_seconds(pid), time.monotonic()
        client_cpu, elapsed = busy_cpu_after(pid, start_cpu, start, 2.0, "received text")
    finally:
        s.close()

    # Baseline: openssl s_client receiving the same bytes over TLS on loopback.
    data = os.path.join(work, "text.bin")
    with open(data, "wb") as f:
        for l in lines:
            f.write(l.replace("\\e", "\x1b").encode() + b"\n")
    key, cert = os.path.join(work, "k.pem"), os.path.join(work, "c.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    port = 20000 + os.getpid() % 20000
    with open(data, "rb") as stdin:
        server = subprocess.Popen(["openssl", "s_server", "-accept", f"127.0.0.1:{port}",
                                   "-key", key, "-cert", cert, "-naccept", "1", "-quiet"],
                                  stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
    try:
        time.sleep(0.5)
        before = os.times()
        client = subprocess.Popen(["openssl", "s_client", "-connect", f"127.0.0.1:{port}",
                                   "-quiet", "-ign_eof"], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        def feed():
            with open(data, "rb") as f:
                server.stdin.write(f.read())
            server.stdin.close()
        # Fed from a thread: s_client's output must be read meanwhile, or both pipes fill.
        feeder = threading.Thread(target=feed)
        feeder.start()
        received = 0
        while received < raw_bytes:
            chunk = client.stdout.read(65536)
            if not chunk:
                break
            received += len(chunk)
        client.kill()
        client.wait()
        feeder.join()
        after = os.times()
        ssl_cpu = (after.children_user - before.children_user) + \
                  (after.children_system - before.children_system)
    finally:
        if server.poll() is None:
            server.kill()
        server.wait()

    n = args.lines
    print(f"received text: {n} lines, {raw_bytes} bytes; client CPU {client_cpu:.3f} s in "
          f"{elapsed:.1f} s (idle ticks included)")
    print(f"client CPU per line:          {client_cpu / n * 1e6:8.3f} us   (aim <= 2 us)")
    print(f"openssl s_client per line:    {ssl_cpu / n * 1e6:8.3f} us   ({received} bytes)")
    if client_cpu > 0:
        print(f"ratio: {ssl_cpu / client_cpu:.3f}   (s_client's CPU over the client's)")


def bench_idle(args, work):
    script = os.path.join(work, "idle.txt")
    with open(script, "w") as f:
        f.write("text Welcome.\\n\nsend kvp key=login kvalue=Ana\nwait 900\n")
    s = Session(args, work, script, "idle")
    try:
        s.start_client(args.client)
        wait_for(s.authenticated, 60, "authentication")
        time.sleep(1.0)
        start_cpu, start = cpu_seconds(s.client.pid), time.monotonic()
        time.sleep(args.idle_seconds)
        used = cpu_seconds(s.client.pid) - start_cpu
        elapsed = time.monotonic() - start
    finally:
        s.close()
    print(f"idle, connected: {used:.3f} s CPU in {elapsed:.1f} s = "
          f"{used / elapsed * 100:.3f} % of one core   (aim <= 1 %)")


def bench_start(args, work):
    script = os.path.join(work, "start.txt")
    with open(script, "w") as f:
        f.write("wait 900\n")
    times = []
    for k in range(args.starts):
        s = Session(args, work, script, f"start{k}")
        try:
            s.start_client(args.client)
            wait_for(s.authenticated, 60, "authentication")
            times.append(time.monotonic() - s.started)
        finally:
            s.close()
    print(f"start to authenticated: best {min(times) * 1000:.0f} ms, median "
          f"{statistics.median(times) * 1000:.0f} ms over {len(times)} starts   (aim < 500 ms)")


def busy_cpu_after(pid, start_cpu, start, settle, what):
    """CPU seconds used from start_cpu (taken at start) until the client, after settle seconds,
    has been quiet (no more than idle) for half a second; and the seconds that took."""
    time.sleep(settle)
    last, quiet = cpu_seconds(pid), 0
    while quiet < 5:
        time.sleep(0.1)
        now = cpu_seconds(pid)
        quiet = quiet + 1 if now - last <= 0.011 else 0
        last = now
        if time.monotonic() - start > 600:
            raise RuntimeError(f"client still busy after 600 s of {what}")
    return last - start_cpu, time.monotonic() - start - 0.5


def bench_logins(args, work):
    for label, names in (("same character", ["Ana"]), ("two characters", ["Ana", "Bo"])):
        script = os.path.join(work, "logins.txt")
        with open(script, "w") as f:
            f.write("text Welcome.\\n\nsend kvp key=login kvalue=Ana\nwait 3\n")
            for i in range(args.logins):
                f.write(f"send kvp key=login kvalue={names[i % len(names)]}\n")
            f.write("wait 900\n")
        s = Session(args, work, script, "logins" + str(len(names)))
        try:
            s.start_client(args.client)
            wait_for(s.authenticated, 60, "authentication")
            pid = s.client.pid
            time.sleep(1.0)
            # The idle cost over one second, taken before the burst arrives.
            idle_start = cpu_seconds(pid)
            time.sleep(1.0)
            idle_rate = cpu_seconds(pid) - idle_start
            # The burst arrives three seconds after authentication, about a second from here.
            start_cpu, start = cpu_seconds(pid), time.monotonic()
            used, elapsed = busy_cpu_after(pid, start_cpu, start, 1.5, "the login burst")
        finally:
            s.close()
        burst = max(used - idle_rate * elapsed, 0.0)
        print(f"login burst, {label}: {args.logins} logins, client CPU {burst:.3f} s "
              f"({burst / args.logins * 1000:.2f} ms a login; {used:.3f} s in {elapsed:.1f} s "
              f"with idle ticks)")


def main():
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build", default=os.path.join(source, "build"))
    p.add_argument("--lines", type=int, default=200000)
    p.add_argument("--idle-seconds", type=float, default=60.0)
    p.add_argument("--starts", type=int, default=5)
    p.add_argument("--logins", type=int, default=300)
    p.add_argument("--only", default="start,idle,text,logins",
                   help="comma-separated: start,idle,text,logins")
    args = p.parse_args()
    args.source = source
    args.client = os.path.join(args.build, "bin", "quellmoor")
    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24 -nolisten tcp",
                               sys.executable] + sys.argv)
    work = tempfile.mkdtemp(prefix="qm_bench_client.")
    try:
        if "start" in args.only:
            bench_start(args, work)
        if "idle" in args.only:
            bench_idle(args, work)
        if "text" in args.only:
            bench_received_text(args, work)
        if "logins" in args.only:
            bench_logins(args, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
