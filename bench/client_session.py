#!/usr/bin/env python3
"""Whole-client benchmarks against the local test game server, each beside a peer.

  bench/client_session.py [--build DIR] [--lines N] [--idle-seconds S] [--starts K]
                          [--logins L] [--region-seconds S] [--text-screens CASES]
                          [--only start,idle,text,region,logins,latency] [--rounds R]
                          [--latency-screens SIZES] [--latency-trials K] [--against DIR]

The peer is a classic terminal set-up doing the same job: xterm running TinTin++ (/usr/games/tt++),
connected over plain telnet to a small server in this script that sends the same bytes. Every
client and every peer gets an X server of its own (Xvfb, no TCP), so the X server's CPU time over
a span is exactly what that one program made it do. Unless said otherwise the screen is
1280 x 1024 and both windows have the same outer size (984 x 728 pixels, the client's start size;
xterm 140 x 52 cells of DejaVu Sans Mono 8 pt, the client's default font); both show light text
on black.

1. Received text: the test server sends N lines (default 200,000) of representative game text
   (about 70 bytes each, ANSI colours, a tag every tenth line) to the client; the peer's server
   sends the same bytes to tt++. CPU time (user + system, from /proc) from the moment the text is
   let go (the client authenticated, its window in place and quiet; the peer connected) until the
   programs, having worked, fall quiet (below 5 % of a core for a second), idle ticks included,
   divided by N: the client, its X server, xterm, tt++ and theirs. Measured in four cases
   (--text-screens picks some): "start", the windows at the start size on the 1280 x 1024
   screen; "1920x1080", "3840x2160" and "7680x4320", each window filling a screen of that size
   with no window manager, as a player's maximised window on a large monitor (the client's moved
   to the corner and sized to the screen with xdotool, xterm started -maximized).
   Aims: client plus X server at most a quarter of xterm + tt++ + X server at the start size and
   a tenth with the screen filled; client at most 4 us a line, X server at most 3 us, in every
   case. After the cases, `openssl s_client` receiving the same bytes.
   With --rounds R the client and the peer each receive the text R times, taking turns, and
   each figure is the median of its R; --against DIR adds, in each round, the client of another
   build (the one before a change, say) and prints its figures, its ratio to the peer and the
   medians of the rounds' ratios of ours over it. A machine's speed drifts over minutes; taking
   turns shares the drift.
2. Idle: the client logged in and the peer connected, both to silent servers, measured over the
   same S seconds (default 60) from 8 s after they are up, as shares of one core (the time each
   thread ran, to the nanosecond), X servers included; with --against DIR the other build's
   client idles beside them over the same span. Beside them, as a floor, a GTK window that does
   nothing but wake on a 20 ms timer (bin/gtk_tick_floor): the least any program with the
   client's tick costs on this machine. Aims: client plus X server at
   most 0.7 of the peer's share; the client at most 0.5 % of a core.
3. Start to authenticated session: wall time from starting the client (each time in a new home
   directory, so every start is a first start) to the version report it sends once its session
   is authenticated; best and median over K starts (default 7). Aim: median at most 400 ms.
4. Memory shared with the X server while text streams: the client, its window at its start size
   (984 x 728), on X servers whose screens are 1920 x 1080, 3840 x 2160 and 7680 x 4320 (the
   region it shares with the server for painting is as large as the screen), receives a line of
   game text every 20 ms for S seconds (default 60). Sampled every 0.1 s: the resident part of
   that region (its pages in memory), mean and highest, and the region's size. A window that
   paints a few lines at a time needs a few MB of it. With --against DIR the other build's client
   is measured the same way on the same screen (its region the largest System V segment it maps).
5. Login burst: the server sends L "login" events at once (default 300; the same character each
   time, then L alternating between two characters). The client's CPU time from the burst until
   it is quiet again, in total and per login. All logins arrive in one main-loop pass, so the
   total is how long the window stops answering. Aim: a burst of 300 keeps the window frozen for
   less than a second.

6. Latency: the time from a typed line's Return to its echo's pixels and to the pixels of the
   server's one-line answer, and the frames a second that reach the screen during a flood, each
   window filling a screen of 1280 x 1024, 1920 x 1080, 3840 x 2160 and 7680 x 4320
   (--latency-screens), with the server quiet, sending 100 lines a second and 1,000 lines a
   second. Read from the screen, not from the programs: bin/screen_probe reads a column of the
   screen where the text's lines begin about once a millisecond and presses the keys itself
   (XTEST), on the same clock. The answer is a line of magenta @, the client's echo
   starts with a bright yellow ">"; the flood's lines have neither colour. Before each trial the
   view is cleared (//clear; the peer's server clears xterm's screen), half a second passes and
   the frames of the next two seconds are counted. K trials a case (--latency-trials, default 5):
   median and worst, and how many answers never showed within 3 s. The peer shows a typed line
   on tt++'s input line as it is typed, so only its answer is timed. Aims: echo and answer median
   at most 20 ms, worst at most 50 ms, quiet and at 100 lines a second; the answer shown in at
   least 9 of 10 trials at 1,000 lines a second; at least 20 frames a second in a flood up to
   3840 x 2160 and 10 at 7680 x 4320. With --against DIR the other build's client is measured
   the same way.

The machine should be otherwise idle: wall-clock figures (the start) suffer most from other load.
Everything listens on 127.0.0.1 (or on an X server's local socket) only, and every process and
file the script makes is gone when it ends, also when it is interrupted.
"""
import argparse
import os
import random
import shutil
import signal
import socket
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TICKS = os.sysconf("SC_CLK_TCK")
SCREEN = "1280x1024x24"
# xterm cells of DejaVu Sans Mono 8 pt are 7 x 14 pixels: 140 x 52 cells (and xterm's border)
# make the client's 984 x 728.
XTERM_GEOMETRY = "140x52"
XTERM_FONT, XTERM_FONT_POINTS = "DejaVu Sans Mono", "8"
TINTIN = "/usr/games/tt++"

AIM_CPU_SHARE = 1 / 4      # client + X over xterm + tt++ + X, received text
AIM_CLIENT_US = 4.0
AIM_X_US = 3.0
AIM_IDLE_SHARE = 0.7       # client + X over xterm + tt++ + X, idle
AIM_IDLE_PERCENT = 0.5
AIM_START_MS = 400


class Processes:
    """Every process the benchmark starts, ended (and waited for) when it stops."""

    def __init__(self):
        self.live = []

    def start(self, argv, **kwargs):
        p = subprocess.Popen(argv, **kwargs)
        self.live.append(p)
        return p

    def stop(self, p, grace=2.0):
        if p.poll() is None:
            # SIGTERM first: an X server removes its socket and lock file only when asked.
            try:
                if getattr(p, "own_group", False):
                    os.killpg(p.pid, signal.SIGTERM)
                else:
                    p.send_signal(signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                p.wait(grace)
            except subprocess.TimeoutExpired:
                if getattr(p, "own_group", False):
                    try:
                        os.killpg(p.pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
                else:
                    p.kill()
                p.wait()
        if getattr(p, "own_group", False):
            # What the group started (tt++ under xterm) goes with it.
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if p in self.live:
            self.live.remove(p)

    def stop_all(self):
        for p in reversed(list(self.live)):
            self.stop(p)


def cpu_seconds(pid):
    """User + system CPU of a process (all its threads, also the ended ones)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError):
        return 0.0
    return (int(fields[11]) + int(fields[12])) / TICKS


def total_cpu(pids):
    return sum(cpu_seconds(p) for p in pids)


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (FileNotFoundError, ProcessLookupError):
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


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


def start_x_server(procs, screen=SCREEN):
    """A private Xvfb (of the screen size given as WxHxDEPTH); returns (process, display name)."""
    read_end, write_end = os.pipe()
    try:
        x = procs.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
                         "-nolisten", "tcp", "-noreset"],
                        pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL)
    except Exception:
        os.close(read_end)
        os.close(write_end)
        raise
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as f:
        while not number.endswith(b"\n"):
            c = f.read(1)
            if not c:
                raise RuntimeError("Xvfb did not start")
            number += c
    return x, ":" + number.decode().strip()


def window_size(display):
    """Size of the largest top-level window, as xwininfo reports it (for the report)."""
    out = subprocess.run(["xwininfo", "-root", "-children"], env=dict(os.environ, DISPLAY=display),
                         capture_output=True, text=True).stdout
    best, best_area = "?", 0
    for line in out.splitlines():
        line = line.strip()
        if not (line.startswith("0x") and '"' in line):
            continue
        for word in line.split():
            if "x" in word and "+" in word and word[0].isdigit():
                w, h = word.split("+")[0].split("x")
                if int(w) * int(h) > best_area:
                    best, best_area = f"{w}x{h}", int(w) * int(h)
                break
    return best


def game_lines(count):
    """Representative game text: room descriptions, combat, chat, prompts; colours throughout.
    Returns the lines as the game server sends them to the client (a literal ';' doubled, since
    one alone starts a tag, and a group tag every tenth line) and as a telnet client gets them
    (plain ANSI, no tags)."""
    rng = random.Random(7)
    words = ("the wolf moor heather stone old track runs north south east west dark wood "
             "grey cold wind rain you see a an of to and is are hits misses snarls").split()
    colours = ["\\e[0m", "\\e[1;31m", "\\e[32m", "\\e[1;33m", "\\e[36m", "\\e[1;37m"]
    client, peer = [], []
    for i in range(count):
        text = " ".join(rng.choice(words) for _ in range(9))
        line = f"{rng.choice(colours)}{text[:30]}\\e[0m {text[30:]}"
        pad = 70 - len(line.replace("\\e", "\x1b"))
        if pad > 0:
            line += "." * pad
        peer.append(line)
        line = line.replace(";", ";;")
        if i % 10 == 9:
            line += ";sgroup;Ana 57 100;egroup;"
        client.append(line)
    return client, peer


def raw_text(lines):
    """The bytes the lines stand for, as they travel."""
    return b"".join(l.replace("\\e", "\x1b").encode() + b"\n" for l in lines)


class ClientSession:
    """The client on its own X server, against the test server running a script."""

    def __init__(self, args, procs, work, script, tag, x_display=None, screen=SCREEN):
        self.procs = procs
        self.home = os.path.join(work, "home-" + tag)
        os.makedirs(self.home, exist_ok=True)
        self.record = os.path.join(work, "record-" + tag)
        port_file = os.path.join(work, "port-" + tag)
        self.x = None
        if x_display is None:
            self.x, x_display = start_x_server(procs, screen)
        env = dict(os.environ)
        env["QUELLMOOR_KEY_DIR"] = os.path.join(args.source, "data", "keys")
        self.server = procs.start(
            [os.path.join(args.build, "bin", "quellmoor-testserver"), "--port", "0",
             "--port-file", port_file, "--record", self.record, "--script", script,
             "--max-seconds", "900"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        wait_for(lambda: os.path.exists(port_file) and os.path.getsize(port_file) > 0, 30,
                 "the server's port")
        with open(port_file) as f:
            port = f.read().strip()
        env["HOME"] = self.home
        # libpulse (the client's sound, through ALSA's pulse plugin) keeps its runtime directory
        # here instead of making one under /tmp that outlives the run.
        runtime = os.path.join(work, "runtime-" + tag)
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env["XDG_RUNTIME_DIR"] = runtime
        env["DISPLAY"] = x_display
        env["QUELLMOOR_GAME_HOST"] = "127.0.0.1:" + port
        # The soundpack updater (5 s after start) goes to a closed loopback port, never out.
        env["QUELLMOOR_WEB_HOST"] = "127.0.0.1:1"
        self.display = x_display
        self.env = env
        self.client = None

    def start_client(self, client_path):
        self.started = time.monotonic()
        self.client = self.procs.start([client_path], cwd=self.home, env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def authenticated(self):
        return file_has(self.record, "service=versioninfo")

    def pids(self):
        return [self.client.pid]

    def x_pids(self):
        return [self.x.pid] if self.x else []

    def close(self):
        for p in (self.client, self.server, self.x):
            if p:
                self.procs.stop(p)


class TelnetServer:
    """Plain TCP on 127.0.0.1: takes one connection, waits, sends its bytes, then stays silent
    (reading and dropping what the peer says, its telnet negotiation) until closed."""

    def __init__(self, data, delay):
        self.data, self.delay = data, delay
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.connected = threading.Event()
        self.sent = threading.Event()
        self.stopping = threading.Event()
        self.conn = None
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        self.listener.settimeout(0.2)
        while not self.stopping.is_set():
            try:
                self.conn, _ = self.listener.accept()
                break
            except socket.timeout:
                continue
            except OSError:
                return
        if self.conn is None:
            return
        self.connected.set()
        self.serve()

    def serve(self):
        drain = threading.Thread(target=self.drain, daemon=True)
        drain.start()
        if self.stopping.wait(self.delay):
            return
        try:
            self.conn.sendall(self.data)
        except OSError:
            return
        self.sent.set()

    def drain(self):
        try:
            while self.conn.recv(4096):
                pass
        except OSError:
            pass

    def close(self):
        self.stopping.set()
        for s in (self.conn, self.listener):
            if s:
                try:
                    s.close()
                except OSError:
                    pass
        self.thread.join(5)


class PeerSession:
    """xterm running tt++ on its own X server, connected to a TelnetServer."""

    def __init__(self, procs, work, data, delay, tag, screen=SCREEN, fill=False):
        self.procs = procs
        self.home = os.path.join(work, "peer-" + tag)
        os.makedirs(self.home, exist_ok=True)
        self.x, self.display = start_x_server(procs, screen)
        self.server = TelnetServer(data, delay)
        env = dict(os.environ, HOME=self.home, DISPLAY=self.display)
        # Filling the screen: with no window manager xterm sizes itself to the root window.
        size = ["-maximized"] if fill else ["-geometry", XTERM_GEOMETRY]
        self.xterm = procs.start(
            ["xterm", "-fa", XTERM_FONT, "-fs", XTERM_FONT_POINTS, *size,
             "-bg", "black", "-fg", "grey90", "-e", TINTIN, "-G", "-T", "-e",
             f"#session bench 127.0.0.1 {self.server.port}"],
            cwd=self.home, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self.xterm.own_group = True
        self.started = time.monotonic()
        self.tintin = None

    def wait_connected(self, timeout=60):
        wait_for(self.server.connected.is_set, timeout, "tt++ to connect")
        wait_for(lambda: self.find_tintin() is not None, 10, "tt++'s process")

    def find_tintin(self):
        for pid in children_of(self.xterm.pid):
            try:
                with open(f"/proc/{pid}/comm") as f:
                    if f.read().strip() == "tt++":
                        self.tintin = pid
            except FileNotFoundError:
                continue
        return self.tintin

    def pids(self):
        return [self.xterm.pid, self.tintin]

    def x_pids(self):
        return [self.x.pid]

    def close(self):
        self.server.close()
        self.procs.stop(self.xterm)
        self.procs.stop(self.x)


def run_seconds(pid):
    """Time the process's main thread has run, to the nanosecond (the flood's work runs there;
    the clock ticks of /proc/PID/stat are too coarse to tell a busy 0.1 s from an idle one)."""
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    except (FileNotFoundError, ProcessLookupError):
        return 0.0


def threads_run_seconds(pid):
    """Time all the process's threads now running have run, to the nanosecond: over an idle
    minute a program runs a few hundred milliseconds, which the clock ticks of /proc/PID/stat
    (10 ms each) tell only to some per cent."""
    total = 0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except (FileNotFoundError, ProcessLookupError):
        return 0.0
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            continue
    return total / 1e9


BUSY_SHARE = 0.05  # above this share of a core, summed over the programs, they are working
QUIET_SECONDS = 1.0


# The text starts this long after the connection; what the programs do in the first SETTLE
# seconds (the client's work right after authentication, for one) is counted but does not count
# as the text arriving.
TEXT_DELAY = 2.5
SETTLE_SECONDS = 2.0


def bytes_read(pid):
    """Bytes the process has taken in through read() and its kind (its sockets among them)."""
    try:
        with open(f"/proc/{pid}/io") as f:
            for line in f:
                if line.startswith("rchar:"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return 0


def measure_until_quiet(groups, reader=None, text_bytes=0, start_timeout=120, go=None):
    """CPU of each group of processes from now until they have started working and then have
    been quiet again for a second; with a reader (the process the text is sent to), until it
    has also read at least text_bytes more before that quiet second. Returns the CPU seconds
    of each group, from now until the quiet second began, and that span. go, when given, is
    called once the measure has begun (it sets the text going).

    Quiet alone cannot tell the end of a text: the client takes one TLS record a 20 ms tick, so
    a client cheap enough spends less than BUSY_SHARE of a core while the text still arrives."""
    before = [total_cpu(g) for g in groups]
    read_before = bytes_read(reader) if reader else 0
    pids = [p for g in groups for p in g]
    start = time.monotonic()
    if go:
        go()
    window = 0.1
    time.sleep(SETTLE_SECONDS)
    last = sum(run_seconds(p) for p in pids)
    busy_seen, read_whole, quiet, quiet_since = False, reader is None, 0, None
    while True:
        time.sleep(window)
        now = sum(run_seconds(p) for p in pids)
        busy = now - last > BUSY_SHARE * window
        last = now
        if not read_whole and bytes_read(reader) - read_before >= text_bytes:
            busy_seen, read_whole, quiet, quiet_since = True, True, 0, None
        if busy:
            busy_seen, quiet, quiet_since = True, 0, None
        elif busy_seen and read_whole:
            if quiet == 0:
                quiet_since = time.monotonic() - window
                at_quiet = [total_cpu(g) for g in groups]
            quiet += 1
            if quiet * window >= QUIET_SECONDS:
                break
        elapsed = time.monotonic() - start
        if not busy_seen and elapsed > start_timeout:
            raise RuntimeError("the text never arrived")
        if elapsed > 900:
            raise RuntimeError("still busy after 900 s")
    return [q - b for q, b in zip(at_quiet, before)], quiet_since - start


def verdict(ok):
    return "meets the aim" if ok else "misses the aim"


def within(figure, aim, places):
    """The verdict on a figure as printed with places decimals: a clock-tick count divided out
    can land a hair above an aim that it meets, 4.000000000000001 for 4."""
    return verdict(round(figure, places) <= aim)


def screen_size(screen):
    """(width, height) of a screen written WxHxDEPTH."""
    w, h = screen.split("x")[:2]
    return int(w), int(h)


def fill_screen(display, pid, screen):
    """Puts the client's main window at the top-left corner at the screen's size, as a player
    maximises it, and waits until it has that size."""
    env = dict(os.environ, DISPLAY=display)

    def found():
        out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                              "--name", "^Quellmoor"], env=env, capture_output=True,
                             text=True).stdout.split()
        return out[0] if out else None
    wait_for(lambda: found() is not None, 60, "the client's window")
    window = found()
    w, h = screen_size(screen)
    subprocess.run(["xdotool", "windowmove", window, "0", "0", "windowsize", window, str(w),
                    str(h)], env=env, check=True, capture_output=True)
    wait_for(lambda: window_size(display) == f"{w}x{h}", 30, f"the window at {w}x{h}")


def wait_quiet(pids, seconds=0.5, timeout=60):
    """Until the processes' main threads have together run less than BUSY_SHARE of a core for
    the given span."""
    end = time.monotonic() + timeout
    window = 0.1
    last, quiet = sum(run_seconds(p) for p in pids), 0
    while quiet * window < seconds:
        if time.monotonic() > end:
            raise RuntimeError("the client never fell quiet before the text")
        time.sleep(window)
        now = sum(run_seconds(p) for p in pids)
        quiet = quiet + 1 if now - last <= BUSY_SHARE * window else 0
        last = now


def client_text_run(args, procs, work, script, data, client, tag, screen=SCREEN, fill=False):
    """One client receiving the text: its CPU and its X server's, the span, its window. The
    script holds the text until the client is ready (its window filling the screen when asked)
    and quiet; the measure begins as the text is let go."""
    s = ClientSession(args, procs, work, script, tag, screen=screen)
    try:
        s.start_client(client)
        if fill:
            fill_screen(s.display, s.client.pid, screen)
        wait_for(s.authenticated, 60, "authentication")
        wait_quiet(s.pids() + s.x_pids())
        (client_cpu, client_x), span = measure_until_quiet(
            [s.pids(), s.x_pids()], s.client.pid, len(data),
            go=lambda: os.kill(s.server.pid, signal.SIGUSR1))
        if s.client.poll() is not None:
            raise RuntimeError("the client ended while the text streamed")
        return client_cpu, client_x, span, window_size(s.display)
    finally:
        s.close()


def peer_text_run(procs, work, peer_data, tag, screen=SCREEN, fill=False):
    """xterm and tt++ receiving the text: their CPU, their X server's, the span, the window."""
    peer = PeerSession(procs, work, peer_data, TEXT_DELAY, tag, screen, fill)
    try:
        peer.wait_connected()
        xterm, tintin = peer.pids()
        (xterm_cpu, tintin_cpu, peer_x), span = measure_until_quiet(
            [[xterm], [tintin], peer.x_pids()], tintin, len(peer_data))
        if not peer.server.sent.is_set():
            raise RuntimeError("the peer's server did not get its text out")
        return xterm_cpu, tintin_cpu, peer_x, span, window_size(peer.display)
    finally:
        peer.close()


# The received text's cases: the window at its start size on a 1280 x 1024 screen, and each
# window filling a screen of three sizes (a player's maximised window on a large monitor).
TEXT_CASES = {
    "start": ("1280x1024x24", False),
    "1920x1080": ("1920x1080x24", True),
    "3840x2160": ("3840x2160x24", True),
    "7680x4320": ("7680x4320x24", True),
}
AIM_FILLED_SHARE = 1 / 10  # client + X over xterm + tt++ + X, windows filling the screen


def bench_received_text(args, procs, work):
    lines, peer_lines = game_lines(args.lines)
    data = raw_text(lines)
    peer_data = raw_text(peer_lines)
    script = os.path.join(work, "text.txt")
    per_step = 100
    with open(script, "w") as f:
        # The text waits for the bench: it is let go once the client is ready and quiet.
        f.write("hold\n")
        for i in range(0, len(lines), per_step):
            f.write("text " + "\\n".join(lines[i:i + per_step]) + "\\n\n")
        f.write("wait 900\n")
    cases = [c.strip() for c in args.text_screens.split(",") if c.strip()]
    for case in cases:
        if case not in TEXT_CASES:
            sys.exit(f"client_session.py: --text-screens takes {', '.join(TEXT_CASES)}")
    for case in cases:
        screen, fill = TEXT_CASES[case]
        received_text_case(args, procs, work, script, data, peer_data, screen, fill)
    ssl_cpu, received = openssl_baseline(procs, work, data)
    print(f"openssl s_client per line: {ssl_cpu / args.lines * 1e6:.2f} us   (TLS receive only,"
          f" {received} bytes)")


def received_text_case(args, procs, work, script, data, peer_data, screen, fill):
    n = args.lines
    size = screen.rsplit("x", 1)[0]
    tag = size + ("f" if fill else "")
    # Each round runs the client, the other build's client (--against) and the peer one after
    # the other, so that a machine whose speed drifts weighs on all of them alike.
    us = lambda seconds: seconds / n * 1e6
    rounds, against = [], []
    for r in range(args.rounds):
        client_cpu, client_x, client_span, client_window = client_text_run(
            args, procs, work, script, data, args.client, f"text{tag}{r}", screen, fill)
        if args.against_client:
            other_cpu, other_x, _, _ = client_text_run(
                args, procs, work, script, data, args.against_client, f"against{tag}{r}",
                screen, fill)
            against.append((us(other_cpu), us(other_x)))
        xterm_cpu, tintin_cpu, peer_x, peer_span, peer_window = peer_text_run(
            procs, work, peer_data, f"text{tag}{r}", screen, fill)
        rounds.append((client_cpu, client_x, client_span, xterm_cpu, tintin_cpu, peer_x, peer_span))
        if args.rounds > 1 or against:
            peer_total = xterm_cpu + tintin_cpu + peer_x
            line = (f"  {size} round {r + 1}: client {us(client_cpu):.2f} us a line, its X server"
                    f" {us(client_x):.2f}; xterm + tt++ + X server {us(peer_total):.2f}")
            if peer_total > 0:
                line += f"; ratio {(client_cpu + client_x) / peer_total:.3f}"
            if against:
                line += f"; --against client {against[-1][0]:.2f}, its X server {against[-1][1]:.2f}"
            print(line, flush=True)

    # Several rounds are judged by their medians, each figure's own.
    (client_cpu, client_x, client_span, xterm_cpu, tintin_cpu, peer_x, peer_span) = (
        statistics.median(column) for column in zip(*rounds))
    shares = [(c + x) / (xt + tt + px) for c, x, _, xt, tt, px, _ in rounds if xt + tt + px > 0]
    client_total, peer_total = client_cpu + client_x, xterm_cpu + tintin_cpu + peer_x
    of = f" (medians of {args.rounds} rounds)" if args.rounds > 1 else ""
    aim_share = AIM_FILLED_SHARE if fill else AIM_CPU_SHARE
    where = (f"screen {size}, both windows filling it" if fill else
             f"screen {size}, windows at the client's start size")
    print(f"received text, {where}: {n} lines, {len(data)} bytes to the client,"
          f" {len(peer_data)} to the peer; client window {client_window}, xterm window"
          f" {peer_window}")
    print(f"  client {client_cpu:.2f} s + its X server {client_x:.2f} s in {client_span:.1f} s;"
          f" xterm {xterm_cpu:.2f} s + tt++ {tintin_cpu:.2f} s + their X server {peer_x:.2f} s"
          f" in {peer_span:.1f} s{of}")
    print(f"  client CPU per line:            {us(client_cpu):7.2f} us   (aim <= {AIM_CLIENT_US:g} us:"
          f" {within(us(client_cpu), AIM_CLIENT_US, 2)})")
    print(f"  client's X server per line:     {us(client_x):7.2f} us   (aim <= {AIM_X_US:g} us:"
          f" {within(us(client_x), AIM_X_US, 2)})")
    print(f"  client + X server per line:     {us(client_total):7.2f} us")
    print(f"  xterm + tt++ per line:          {us(xterm_cpu + tintin_cpu):7.2f} us   (xterm"
          f" {us(xterm_cpu):.2f}, tt++ {us(tintin_cpu):.2f})")
    print(f"  peer's X server per line:       {us(peer_x):7.2f} us")
    print(f"  xterm + tt++ + X server:        {us(peer_total):7.2f} us")
    if shares:
        share = statistics.median(shares)
        cheaper = f", {1 / share:.1f} times cheaper" if share > 0 else ""
        print(f"  ratio: {share:.3f}{cheaper}   (client + X over xterm + tt++ + X; aim <="
              f" {aim_share:.3f}: {within(share, aim_share, 3)})")
    if against:
        other_cpu = statistics.median(a[0] for a in against)
        other_x = statistics.median(a[1] for a in against)
        print(f"  --against client per line:     {other_cpu:7.2f} us, its X server {other_x:.2f} us"
              f" = {other_cpu + other_x:.2f} us")
        if peer_total > 0:
            other_shares = [(a[0] + a[1]) / us(xt + tt + px)
                            for a, (_, _, _, xt, tt, px, _) in zip(against, rounds) if xt + tt + px > 0]
            if other_shares:
                print(f"  --against ratio: {statistics.median(other_shares):.3f}")
        # The two clients of a round ran one after the other: each round gives one ratio, and
        # their median is printed.
        pairs = [us(r[0]) / a[0] for r, a in zip(rounds, against) if a[0] > 0]
        if pairs:
            print(f"  client over --against client:   {statistics.median(pairs):7.3f}"
                  f"   (each round's pair, median)")
        pairs = [us(r[0] + r[1]) / (a[0] + a[1]) for r, a in zip(rounds, against) if a[0] + a[1] > 0]
        if pairs:
            print(f"  client + X over --against's:    {statistics.median(pairs):7.3f}"
                  f"   (each round's pair, median)")
    sys.stdout.flush()


def openssl_baseline(procs, work, data):
    """CPU of `openssl s_client` receiving the bytes over TLS on loopback (from a server thread
    of this script, which is not counted)."""
    key, cert = os.path.join(work, "k.pem"), os.path.join(work, "c.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(60)
    port = listener.getsockname()[1]

    def serve():
        try:
            conn, _ = listener.accept()
            with context.wrap_socket(conn, server_side=True) as tls:
                tls.sendall(data)
                tls.unwrap()
        except (OSError, ssl.SSLError):
            pass
    server = threading.Thread(target=serve, daemon=True)
    server.start()
    client = procs.start(["openssl", "s_client", "-connect", f"127.0.0.1:{port}", "-quiet"],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, bufsize=0)
    try:
        # Unbuffered reads return what has arrived: the last piece is shorter than a block.
        received = 0
        while received < len(data):
            chunk = client.stdout.read(65536)
            if not chunk:
                break
            received += len(chunk)
        used = cpu_seconds(client.pid)
    finally:
        procs.stop(client)
        listener.close()
        server.join(10)
    return used, received


IDLE_SETTLE_SECONDS = 8.0


def bench_idle(args, procs, work):
    script = os.path.join(work, "idle.txt")
    with open(script, "w") as f:
        f.write("text Welcome.\\n\nsend kvp key=login kvalue=Ana\nwait 900\n")
    sessions, peer, floor, floor_x = [], None, None, None
    try:
        # With --against the other build's client idles beside ours, over the same span.
        for tag, client in (("idle", args.client), ("idle-against", args.against_client)):
            if client:
                s = ClientSession(args, procs, work, script, tag)
                s.start_client(client)
                sessions.append(s)
        peer = PeerSession(procs, work, b"Welcome.\n", 0.0, "idle")
        # The floor: a GTK window on an X server of its own that only wakes on the client's tick.
        if os.access(args.tick_floor, os.X_OK):
            floor_x, floor_display = start_x_server(procs)
            floor = procs.start([args.tick_floor], env=dict(os.environ, DISPLAY=floor_display),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for s in sessions:
            wait_for(s.authenticated, 60, "authentication")
        peer.wait_connected()
        # Past the start-up's own work (the soundpack updater's first look, 5 s after the start,
        # among it), whose threads end and so would not be counted to the end.
        time.sleep(IDLE_SETTLE_SECONDS)
        # All over the same span, so that whatever else the machine does weighs on all alike.
        groups = [[peer.pids()[0]], [peer.pids()[1]], peer.x_pids()]
        for s in sessions:
            groups += [s.pids(), s.x_pids()]
        if floor:
            groups += [[floor.pid], [floor_x.pid]]
        idle_cpu = lambda g: sum(threads_run_seconds(p) for p in g)
        before = [idle_cpu(g) for g in groups]
        start = time.monotonic()
        time.sleep(args.idle_seconds)
        used = [idle_cpu(g) - b for g, b in zip(groups, before)]
        elapsed = time.monotonic() - start
    finally:
        if peer:
            peer.close()
        for s in sessions:
            s.close()
        for p in (floor, floor_x):
            if p:
                procs.stop(p)
    pct = [u / elapsed * 100 for u in used]
    floor_pct = pct[-2:] if floor else None
    if floor:
        pct = pct[:-2]
    xterm, tintin, peer_x = pct[:3]
    client, client_x = pct[3:5]
    print(f"idle, connected, over the same {elapsed:.1f} s:")
    print(f"  client {client:.3f} % of a core + its X server {client_x:.3f} % = "
          f"{client + client_x:.3f} %   (client aim <= {AIM_IDLE_PERCENT:g} %:"
          f" {within(client, AIM_IDLE_PERCENT, 3)})")
    if len(pct) > 5:
        print(f"  --against client {pct[5]:.3f} % + its X server {pct[6]:.3f} % = "
              f"{pct[5] + pct[6]:.3f} %")
    print(f"  xterm {xterm:.3f} % + tt++ {tintin:.3f} % + their X server {peer_x:.3f} % = "
          f"{xterm + tintin + peer_x:.3f} %")
    peer_total = xterm + tintin + peer_x
    if peer_total > 0:
        share = (client + client_x) / peer_total
        print(f"  ratio: {share:.3f}   (client + X over xterm + tt++ + X; aim <= {AIM_IDLE_SHARE:g}:"
              f" {within(share, AIM_IDLE_SHARE, 3)})")
        if len(pct) > 5:
            print(f"  --against ratio: {(pct[5] + pct[6]) / peer_total:.3f}")
    else:
        print("  ratio: unavailable (the peer used no measurable CPU)")
    if floor_pct:
        print(f"  floor: a GTK window that only wakes every 20 ms {floor_pct[0]:.3f} % + its X server"
              f" {floor_pct[1]:.3f} % = {sum(floor_pct):.3f} %  (the least a client with that tick costs;"
              f" the client {client + client_x - sum(floor_pct):+.3f} % over it)")
    else:
        print(f"  floor: not measured ({args.tick_floor} is missing; build the benchmarks)")


def bench_start(args, procs, work):
    script = os.path.join(work, "start.txt")
    with open(script, "w") as f:
        f.write("wait 900\n")
    # One X server for all starts, as a desktop's would be.
    x, display = start_x_server(procs)
    times = []
    try:
        for k in range(args.starts):
            s = ClientSession(args, procs, work, script, f"start{k}", x_display=display)
            try:
                s.start_client(args.client)
                wait_for(s.authenticated, 60, "authentication")
                times.append(time.monotonic() - s.started)
            finally:
                s.close()
    finally:
        procs.stop(x)
    median = statistics.median(times) * 1000
    print(f"start to authenticated: best {min(times) * 1000:.0f} ms, median {median:.0f} ms over "
          f"{len(times)} starts ({', '.join(f'{t * 1000:.0f}' for t in times)})   (aim: median <= "
          f"{AIM_START_MS} ms: {within(median, AIM_START_MS, 0)})")


REGION_SCREENS = ["1920x1080x24", "3840x2160x24", "7680x4320x24"]
REGION_NAME = "/memfd:quellmoor-paint"


def region_pages_mb(pid):
    """(resident MB, size MB) of the region the client shares with its X server for painting:
    the mapping made from a descriptor, or else the largest System V segment it maps; zeros
    without one."""
    mappings = []  # [name, size, resident kB]
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                fields = line.split()
                if fields and fields[0] == "Rss:" and mappings:
                    mappings[-1][2] = int(fields[1])
                elif fields and "-" in fields[0] and not fields[0].endswith(":"):
                    start, end = fields[0].split("-")
                    name = fields[5] if len(fields) > 5 else ""
                    mappings.append([name, int(end, 16) - int(start, 16), 0])
    except (FileNotFoundError, ProcessLookupError):
        return 0.0, 0.0
    ours = [m for m in mappings if m[0].startswith(REGION_NAME)]
    if not ours:
        ours = sorted((m for m in mappings if m[0].startswith("/SYSV")), key=lambda m: m[1])[-1:]
    if not ours:
        return 0.0, 0.0
    return ours[0][2] / 1024, ours[0][1] / 2**20


def region_run(args, procs, work, client, screen, script, tag):
    """One client on a screen of its own while the text streams: the samples of its region."""
    x, display = start_x_server(procs, screen)
    s = ClientSession(args, procs, work, script, tag, x_display=display)
    try:
        s.start_client(client)
        wait_for(s.authenticated, 60, "authentication")
        time.sleep(TEXT_DELAY + SETTLE_SECONDS)
        samples = []
        end = time.monotonic() + args.region_seconds
        while time.monotonic() < end:
            samples.append(region_pages_mb(s.client.pid))
            time.sleep(0.1)
        if s.client.poll() is not None:
            raise RuntimeError("the client ended while the text streamed")
        return samples
    finally:
        s.close()
        procs.stop(x)


def bench_region(args, procs, work):
    lines, _ = game_lines(int(args.region_seconds / 0.02) + 500)
    script = os.path.join(work, "region.txt")
    with open(script, "w") as f:
        f.write(f"text Welcome.\\n\nsend kvp key=login kvalue=Ana\nwait {TEXT_DELAY}\n")
        for line in lines:
            f.write(f"text {line}\\n\nwait 0.02\n")
        f.write("wait 900\n")
    print(f"shared with the X server, over {args.region_seconds:g} s of text (a line every 20 ms),"
          f" window 984x728 (resident part of the painting region, mean and highest, MB):")
    for screen in REGION_SCREENS:
        row = f"  screen {screen.rsplit('x', 1)[0]:>9}:"
        runs = [("client", args.client)]
        if args.against_client:
            runs.append(("--against", args.against_client))
        for label, client in runs:
            samples = region_run(
                args, procs, work, client, screen, script, f"region{label[-1]}{screen}")
            resident = [r for r, _ in samples]
            size = max(m for _, m in samples)
            row += (f"  {label} {statistics.mean(resident):6.1f} mean, {max(resident):6.1f} highest"
                    f" (of {size:.0f})")
        print(row, flush=True)


def bench_logins(args, procs, work):
    for label, names in (("same character", ["Ana"]), ("two characters", ["Ana", "Bo"])):
        script = os.path.join(work, "logins.txt")
        with open(script, "w") as f:
            f.write(f"text Welcome.\\n\nsend kvp key=login kvalue=Ana\nwait {TEXT_DELAY}\n")
            for i in range(args.logins):
                f.write(f"send kvp key=login kvalue={names[i % len(names)]}\n")
            f.write("wait 900\n")
        s = ClientSession(args, procs, work, script, "logins" + str(len(names)))
        try:
            s.start_client(args.client)
            wait_for(s.authenticated, 60, "authentication")
            # The burst arrives TEXT_DELAY seconds after authentication; everything from here on
            # counts, the idle ticks before it included.
            (burst,), span = measure_until_quiet([s.pids()])
        finally:
            s.close()
        print(f"login burst, {label}: {args.logins} logins, client CPU {burst:.3f} s "
              f"({burst / args.logins * 1000:.2f} ms a login, idle ticks of {span:.1f} s included)"
              f"   (aim: 300 logins < 1 s: {verdict(burst * 300 / args.logins < 1.0)})")


# The latency measure: screens, flood rates (lines a second), and what a trial waits for.
LATENCY_SCREENS = ["1280x1024", "1920x1080", "3840x2160", "7680x4320"]
LATENCY_RATES = [0, 100, 1000]
LATENCY_FLOOD_SECONDS = 900
LATENCY_GIVE_UP = 3.0       # an answer not shown by then never was
LATENCY_SETTLE = 0.5        # after the view was cleared, before the line is typed
LATENCY_FPS_SPAN = 2.0      # frames are counted over this span of a flood, before each trial
AIM_LATENCY_MEDIAN_MS = 20
AIM_LATENCY_WORST_MS = 50
AIM_FLOOD_FPS = 20
AIM_FLOOD_FPS_LARGEST = 10
# The answer: a line of magenta, on a line of its own (the client's echo leaves its separator's
# line open); the flood's lines: green, cyan and grey only.
ANSWER_LINE = "\\n\\e[35m@@@@@@@@@@@@@@@@@@@@@@@@\\e[0m answer"
LATENCY_COLOURS = ["\\e[0m", "\\e[32m", "\\e[36m", "\\e[1;32m", "\\e[0;37m"]


def latency_flood_lines(count):
    rng = random.Random(11)
    words = "the wolf moor heather stone old track runs north dark wood grey cold wind".split()
    out = []
    for i in range(count):
        text = " ".join(rng.choice(words) for _ in range(10))[:64]
        out.append(f"{LATENCY_COLOURS[i % len(LATENCY_COLOURS)]}{text}")
    return out


def latency_flood_steps(rate):
    """(lines a step, seconds between steps) for a rate of lines a second; None when quiet."""
    if rate <= 0:
        return None
    step = 0.02 if rate >= 50 else 1.0 / rate
    return max(1, round(rate * step)), step


def latency_script(path, rate):
    """The test server's script: answers "probe" with the answer line, "//clear" is the
    client's own; after the hold, the flood at its rate."""
    lines = latency_flood_lines(400)
    with open(path, "w") as f:
        f.write("answer probe\\n\n")
        f.write(f"  text {ANSWER_LINE}\\n\n")
        f.write("end\n")
        f.write("hold\n")
        steps = latency_flood_steps(rate)
        if steps is None:
            f.write(f"wait {LATENCY_FLOOD_SECONDS}\n")
            return
        per, pause = steps
        at = 0
        for _ in range(int(LATENCY_FLOOD_SECONDS / pause)):
            chunk = [lines[(at + i) % len(lines)] for i in range(per)]
            at += per
            f.write("text " + "\\n".join(chunk).replace(";", ";;") + "\\n\n")
            f.write(f"wait {pause}\n")


class LatencyTelnetServer(TelnetServer):
    """The peer's server: on 127.0.0.1, one connection; floods at the rate once told to, answers
    each "probe" line with the answer line and each "clear" line by clearing xterm's screen."""

    def __init__(self, rate):
        self.rate = rate
        self.flooding = threading.Event()
        self.lock = threading.Lock()
        super().__init__(b"", 0)

    def send(self, data):
        with self.lock:
            try:
                self.conn.sendall(data)
            except OSError:
                pass

    def serve(self):
        threading.Thread(target=self.read, daemon=True).start()
        steps = latency_flood_steps(self.rate)
        if steps is None:
            return
        per, pause = steps
        lines = [l.replace("\\e", "\x1b").encode() + b"\r\n" for l in latency_flood_lines(400)]
        self.flooding.wait()
        at, due = 0, time.monotonic()
        while not self.stopping.is_set():
            self.send(b"".join(lines[(at + i) % len(lines)] for i in range(per)))
            at += per
            due += pause
            time.sleep(max(due - time.monotonic(), 0))

    def read(self):
        answer = ANSWER_LINE.replace("\\e", "\x1b").encode() + b"\r\n"
        pending = b""
        try:
            while True:
                data = self.conn.recv(4096)
                if not data:
                    return
                # Telnet negotiation (IAC ...) and line ends are dropped.
                pending += bytes(b for b in data if 32 <= b < 127 or b == 10)
                while b"\n" in pending:
                    line, pending = pending.split(b"\n", 1)
                    if line.strip() == b"probe":
                        self.send(answer)
                    elif line.strip().endswith(b"clear"):
                        self.send(b"\x1b[H\x1b[2J")
        except OSError:
            pass

    def close(self):
        self.flooding.set()
        super().close()


class ScreenProbe:
    """bin/screen_probe on a display: its frames (time, yellow, magenta) as they come."""

    def __init__(self, procs, probe, display, screen_h):
        self.p = procs.start([probe, "0", "0", "1", "1"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, env=dict(os.environ, DISPLAY=display),
                             text=True, bufsize=1)
        self.procs = procs
        self.screen_h = screen_h
        self.frames = []
        self.replies = []
        self.cond = threading.Condition()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.p.stdout:
            words = line.split()
            with self.cond:
                if words[0] == "frame":
                    self.frames.append((int(words[1]) / 1e9, words[2] == "1", words[3] == "1"))
                else:
                    self.replies.append(words)
                self.cond.notify_all()

    def ask(self, command, timeout=60):
        with self.cond:
            before = len(self.replies)
            self.p.stdin.write(command + "\n")
            self.p.stdin.flush()
            if not self.cond.wait_for(lambda: len(self.replies) > before, timeout):
                raise RuntimeError(f"the screen probe did not answer {command!r}")
            return self.replies[before]

    def tell(self, command):
        self.p.stdin.write(command + "\n")
        self.p.stdin.flush()

    def type_line(self, text):
        """Types text and presses Return: the time the Return went to the X server."""
        self.tell("type " + text)
        return int(self.ask("key Return")[1]) / 1e9

    def last(self):
        with self.cond:
            return self.frames[-1] if self.frames else (0, False, False)

    def close(self):
        try:
            self.p.stdin.close()
        except OSError:
            pass
        self.procs.stop(self.p)


def latency_trials(probe, trials, clear):
    """Types "probe" trials times; before each, clears the view and counts the frames of the
    last LATENCY_FPS_SPAN. Returns [(echo ms or None, answer ms or None)] and frames a second."""
    results, rates = [], []
    for _ in range(trials):
        clear()
        end = time.monotonic() + 10
        while time.monotonic() < end:
            _, yellow, magenta = probe.last()
            if not yellow and not magenta:
                break
            time.sleep(0.01)
        time.sleep(LATENCY_SETTLE)
        start = time.monotonic()
        time.sleep(LATENCY_FPS_SPAN)
        with probe.cond:
            rates.append(sum(1 for f in probe.frames if f[0] >= start) / LATENCY_FPS_SPAN)
        t0 = probe.type_line("probe")
        time.sleep(LATENCY_GIVE_UP)
        with probe.cond:
            after = [f for f in probe.frames if f[0] >= t0]
        echo = next((f[0] for f in after if f[1]), None)
        answer = next((f[0] for f in after if f[2]), None)
        results.append((None if echo is None else (echo - t0) * 1e3,
                        None if answer is None else (answer - t0) * 1e3))
    return results, statistics.median(rates)


def place_probe(probe, type_probe, screen):
    """Finds where the text's lines begin (the answer's block, once shown) and has the probe
    read a column there, the screen's height."""
    w, h = screen_size(screen)
    for _ in range(3):
        type_probe()
        time.sleep(1.5)
        found = [int(v) for v in probe.ask("find", 120)[1:]]
        if found[0] >= 0:
            probe.tell(f"rect {found[0]} 0 8 {h}")
            return
    raise RuntimeError("the answer never showed on the screen")


def client_latency_run(args, procs, work, client, screen, rate, tag):
    script = os.path.join(work, f"latency-{tag}.txt")
    latency_script(script, rate)
    size = screen + "x24"
    s = ClientSession(args, procs, work, script, tag, screen=size)
    probe = None
    try:
        s.start_client(client)
        fill_screen(s.display, s.client.pid, size)
        wait_for(s.authenticated, 60, "authentication")
        env = dict(os.environ, DISPLAY=s.display)
        subprocess.run(["xdotool", "mousemove", "300", "300"], env=env, check=True)
        probe = ScreenProbe(procs, args.probe, s.display, screen_size(size)[1])
        place_probe(probe, lambda: probe.type_line("probe"), size)
        os.kill(s.server.pid, signal.SIGUSR1)
        return latency_trials(probe, args.latency_trials, lambda: probe.type_line("//clear"))
    finally:
        if probe:
            probe.close()
        s.close()


def peer_latency_run(args, procs, work, screen, rate, tag):
    size = screen + "x24"
    home = os.path.join(work, "peer-" + tag)
    os.makedirs(home, exist_ok=True)
    x, display = start_x_server(procs, size)
    server = LatencyTelnetServer(rate)
    probe = xterm = None
    try:
        env = dict(os.environ, HOME=home, DISPLAY=display)
        xterm = procs.start(
            ["xterm", "-fa", XTERM_FONT, "-fs", XTERM_FONT_POINTS, "-maximized",
             "-bg", "black", "-fg", "grey90", "-e", TINTIN, "-G", "-T", "-e",
             f"#session bench 127.0.0.1 {server.port}"],
            cwd=home, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        xterm.own_group = True
        wait_for(server.connected.is_set, 60, "tt++ to connect")
        subprocess.run(["xdotool", "mousemove", "300", "300"], env=env, check=True)
        probe = ScreenProbe(procs, args.probe, display, screen_size(size)[1])
        place_probe(probe, lambda: probe.type_line("probe"), size)
        server.flooding.set()
        return latency_trials(probe, args.latency_trials, lambda: probe.type_line("clear"))
    finally:
        if probe:
            probe.close()
        server.close()
        if xterm:
            procs.stop(xterm)
        procs.stop(x)


def latency_figures(results, which):
    shown = [r[which] for r in results if r[which] is not None]
    if not shown:
        return f"never shown ({len(results)})"
    missed = len(results) - len(shown)
    text = f"{statistics.median(shown):6.0f} / {max(shown):5.0f} ms"
    if missed:
        text += f" ({missed} of {len(results)} never)"
    return text


def bench_latency(args, procs, work):
    if not os.access(args.probe, os.X_OK):
        sys.exit(f"client_session.py: {args.probe} is missing; build first")
    screens = [c.strip() for c in args.latency_screens.split(",") if c.strip()]
    print(f"latency: Return to pixels, median / worst of {args.latency_trials} typed lines; "
          f"frames a second reaching the screen (median over the trials); aims: median <="
          f" {AIM_LATENCY_MEDIAN_MS} ms, worst <= {AIM_LATENCY_WORST_MS} ms (quiet, 100 lines/s),"
          f" answers shown >= 9 in 10 (1000 lines/s), >= {AIM_FLOOD_FPS} frames/s"
          f" ({AIM_FLOOD_FPS_LARGEST} at 7680x4320)")
    runs = [("client", args.client)]
    if args.against_client:
        runs.append(("--against", args.against_client))
    for screen in screens:
        for rate in LATENCY_RATES:
            where = f"{screen}, {'quiet' if rate == 0 else f'{rate} lines/s'}"
            for name, client in runs:
                tag = f"lat{name.strip('-')}{screen}{rate}"
                results, fps = client_latency_run(args, procs, work, client, screen, rate, tag)
                fps_text = f", {fps:5.1f} frames/s" if rate else ""
                print(f"  {where:24} {name:10} echo {latency_figures(results, 0)}, answer"
                      f" {latency_figures(results, 1)}{fps_text}", flush=True)
            results, fps = peer_latency_run(args, procs, work, screen, rate, f"latpeer{screen}{rate}")
            fps_text = f", {fps:5.1f} frames/s" if rate else ""
            print(f"  {where:24} {'peer':10} answer {latency_figures(results, 1)}{fps_text}",
                  flush=True)


def main():
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build", default=os.path.join(source, "build"),
                   help="build directory (relative to the current one)")
    p.add_argument("--lines", type=int, default=200000)
    p.add_argument("--idle-seconds", type=float, default=60.0)
    p.add_argument("--starts", type=int, default=7)
    p.add_argument("--logins", type=int, default=300)
    p.add_argument("--region-seconds", type=float, default=60.0)
    p.add_argument("--only", default="start,idle,text,region,logins,latency",
                   help="comma-separated: start,idle,text,region,logins,latency")
    p.add_argument("--latency-screens", default=",".join(LATENCY_SCREENS),
                   help="comma-separated screen sizes of the latency measure")
    p.add_argument("--latency-trials", type=int, default=5,
                   help="typed lines a case of the latency measure")
    p.add_argument("--rounds", type=int, default=1,
                   help="times the received text is measured; figures are the medians")
    p.add_argument("--text-screens", default=",".join(TEXT_CASES),
                   help="comma-separated cases of the received text: " + ", ".join(TEXT_CASES)
                   + " (start: the client's start size on 1280x1024; the others: both windows"
                   " filling a screen of that size)")
    p.add_argument("--against", metavar="DIR",
                   help="another build directory whose client also receives the text each round")
    args = p.parse_args()
    if args.rounds < 1:
        sys.exit("client_session.py: --rounds must be at least 1")
    args.source = source
    # The client and the servers run in folders of their own: every path must be absolute.
    args.build = os.path.abspath(args.build)
    args.client = os.path.join(args.build, "bin", "quellmoor")
    args.tick_floor = os.path.join(args.build, "bin", "gtk_tick_floor")
    args.probe = os.path.join(args.build, "bin", "screen_probe")
    args.against_client = None
    if args.against:
        args.against_client = os.path.join(os.path.abspath(args.against), "bin", "quellmoor")
    for program in (args.client, os.path.join(args.build, "bin", "quellmoor-testserver"),
                    args.against_client):
        if program and not os.access(program, os.X_OK):
            sys.exit(f"client_session.py: {program} is missing; build first (--build DIR)")
    for program in ("Xvfb", "xterm", "xwininfo", TINTIN):
        if not shutil.which(program):
            sys.exit(f"client_session.py: {program} is missing (scripts/install-deps.sh)")

    procs = Processes()
    work = tempfile.mkdtemp(prefix="qm_bench_client.")

    def stop_on_signal(signum, frame):
        raise KeyboardInterrupt(f"signal {signum}")
    signal.signal(signal.SIGTERM, stop_on_signal)
    signal.signal(signal.SIGHUP, stop_on_signal)
    try:
        parts = args.only.split(",")
        if "start" in parts:
            bench_start(args, procs, work)
        if "idle" in parts:
            bench_idle(args, procs, work)
        if "text" in parts:
            bench_received_text(args, procs, work)
        if "region" in parts:
            bench_region(args, procs, work)
        if "logins" in parts:
            bench_logins(args, procs, work)
        if "latency" in parts:
            bench_latency(args, procs, work)
    finally:
        procs.stop_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
