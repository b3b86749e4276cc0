#!/usr/bin/env python3
"""What a resize of the window costs the client, beside xterm doing the same.

  bench/window_resize.py [--build DIR] [--rounds R] [--against DIR] [--huge] [--busy-x]
                         [--only resize,beyond,fresh,expose]

The client, logged in to the local test game server, and the peer, xterm (the shell's `cat`
taking what is typed), each get a private Xvfb with a 7680 x 4320 screen and no window manager.
Both windows start at 984 x 728 and are resized by `xdotool windowsize` through the same sizes:
first to 3840 x 2160 and back, then up a ladder from 1920 x 1080 to 7680 x 4320 and back to
984 x 728 (with --huge, to 10000 x 10000 and back as well, larger than the screen). After each
resize a line is typed into the window; the step ends once the line has arrived (the test server
recorded it, or `cat` wrote it) and the program has then been quiet for a moment.

For each step: the program's CPU time (all its threads, from the resize until it fell quiet),
the CPU its X server spent meanwhile (each program has a server of its own, so all of it is
drawing for that program), the wall time until the typed line arrived (the main loop stalls no
longer than that), and the program's resident memory after it (for the client also the shared
memory it has mapped). For the client also its waits on the X server (the calls in which the X
library blocked until the server answered; counted by libqm_x_wait_counter.so, loaded with
LD_PRELOAD) and the time it spent in them: a paint that waits for the server band by band shows
here as tens of waits a resize. `ratio: X` is xterm's CPU with its server's over the client's with its
server's, as the other benchmarks count it.
Aims: the client's resize from 984 x 728 to 3840 x 2160 at most 100 ms of CPU; back at
984 x 728 (after 3840 x 2160) it holds at most 50 MB more than at start, the background bitmap
that only grows included.

With --busy-x another client keeps each X server busy meanwhile (it copies the whole screen into
a pixmap again and again), as a compositor or a browser keeps a player's: every wait on the
server then lasts until the server has done a share of that work.

Beyond the screen (the part "beyond"): the window asked by a tool for far more than the screen,
20000 x 20000 and 32000 x 32000, on 1920 x 1080 and 7680 x 4320 screens (each case a new client
and a new xterm on an Xvfb of their own, no window manager), while text streams into it at 100
lines a second (the client's from the test server, xterm's from a program in it). A line is
typed at once and waited for (up to 120 s), the stream goes on for 20 s more (the game server
drops a session whose keepalive goes unanswered for 15 s), then the window is asked back to
984 x 728 and a line typed again. For the client: the longest main-loop stall (the longest
span between two passes of its main loop, as its log reports every one over a second), its CPU
and its X server's from the ask to the last line, its X server's peak memory over the case
(VmHWM, the peak reset as the window is asked for the size, where the system allows it) and how
far that peak rose over what the server held just before, and whether the session held (the
client still runs, its connection never closed, both lines arrived); for xterm its CPU, its X
server's CPU and peak. `ratio: X` as above, over the case.

Asked again and again (also the part "beyond", first): on a 1920 x 1080 Xvfb with xcompmgr
running (which has the X server keep every pixel of a window, however large), with no window
manager, under fluxbox (which applies a program's own resize without the largest size hinted)
and under i3 with the window floating (which grants whatever is asked), the window is asked for
20000 x 20000, then 32000 x 32000, then 20000 x 20000, a line typed after each, 5 s of stream
between the asks and 20 s after the last, then back to 984 x 728 and a line typed again. The
same figures, and the size the window was kept at after the asks.

The first resize (the part "fresh"): the window, at 984 x 728 on a new 7680 x 4320 Xvfb whose
frame buffer nothing has drawn on yet (the X server writes that memory for the first time as the
window fills the screen), is resized to fill it and a line typed at once. bin/window_probe asks
the program the window manager's ping (_NET_WM_PING) again and again, a millisecond after each
answer: the longest a question waited is the longest the program's main loop was held (xterm
does not take the question). Aim: under a second. Also the longest stall the client's log
reports, and when the line arrived.

Exposes (the part "expose"): the window filling screens of 1920 x 1080, 3840 x 2160 and
7680 x 4320, bin/window_probe lays a window of its own over the whole screen, then takes it away
and makes a round trip at once (the X server's answer, by which it has exposed the window); the
time from the answer until 48 rows of the screen, spread over it, hold the program's pixels again
(as read before the cover). Five trials a round. Aim: within one frame (20 ms) of the answer.

With --rounds R each figure is the median of R rounds, each with a new client and a new xterm;
--against DIR adds another build's client to each round (the one before a change, say), so
before and after come from one machine at one time. --only picks the parts (resize, beyond,
fresh, expose; all by default). The machine should be otherwise idle. Every process and file
the script makes is gone when it ends.
"""
import argparse
import os
import re
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import client_session as cs  # noqa: E402  (the shared helpers of the whole-client benchmarks)

SCREEN = "7680x4320x24"
START = (984, 728)
BASE_SIZES = [(3840, 2160), START, (1920, 1080), (2560, 1440), (3840, 2160), (5120, 2880),
              (7680, 4320), START]
HUGE_SIZES = [(10000, 10000), START]
AIM_4K_MS = 100
AIM_KEPT_MB = 50
QUIET_WINDOW = 0.25   # seconds; the program is quiet once it ran below QUIET_SHARE of a core
QUIET_SHARE = 0.05
STEP_LIMIT = 120
BEYOND_SCREENS = ["1920x1080x24", "7680x4320x24"]
BEYOND_SIZES = [(20000, 20000), (32000, 32000)]
BEYOND_LINES_A_SECOND = 100
BEYOND_HOLD = 20      # seconds of stream after the first line: longer than a keepalive may lapse
BEYOND_STREAM = 600   # seconds of text in the script, more than a case takes
# The asks one after the other, each on a desktop of its own beside xcompmgr (none: no window
# manager; i3 with the window floating).
REPEAT_SCREEN = "1920x1080x24"
REPEAT_ASKS = [(20000, 20000), (32000, 32000), (20000, 20000)]
REPEAT_DESKTOPS = ["none", "fluxbox", "i3"]
REPEAT_PAUSE = 5      # seconds of stream between two asks
STALL_LINE = re.compile(r"Main loop stall detected - (-?[0-9.]+) seconds")


def thread_seconds(pid):
    """CPU time of all the process's threads, to the nanosecond."""
    total = 0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return 0.0
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            continue
    return total / 1e9


def keep_x_busy(display):
    """Keeps the X server of display busy until killed: copies the whole screen into a pixmap,
    eight copies queued at a time."""
    import ctypes
    import ctypes.util
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    for name in ("XDefaultScreen",):
        getattr(x, name).argtypes = [ctypes.c_void_p]
    x.XRootWindow.restype = ctypes.c_ulong
    x.XRootWindow.argtypes = [ctypes.c_void_p, ctypes.c_int]
    for name in ("XDisplayWidth", "XDisplayHeight", "XDefaultDepth"):
        getattr(x, name).argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCreatePixmap.restype = ctypes.c_ulong
    x.XCreatePixmap.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint,
                                ctypes.c_uint]
    x.XCreateGC.restype = ctypes.c_void_p
    x.XCreateGC.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_void_p]
    x.XCopyArea.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_void_p,
                            ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_int,
                            ctypes.c_int]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    dpy = x.XOpenDisplay(display.encode())
    if not dpy:
        sys.exit(f"window_resize.py: cannot open {display} to keep it busy")
    screen = x.XDefaultScreen(dpy)
    root = x.XRootWindow(dpy, screen)
    w, h = x.XDisplayWidth(dpy, screen), x.XDisplayHeight(dpy, screen)
    pixmap = x.XCreatePixmap(dpy, root, w, h, x.XDefaultDepth(dpy, screen))
    gc = x.XCreateGC(dpy, root, 0, None)
    while True:
        for _ in range(8):
            x.XCopyArea(dpy, root, pixmap, gc, 0, 0, w, h, 0, 0)
        x.XSync(dpy, 0)


def x_waits(path):
    """(waits, milliseconds waited) so far, from the counter's file; zeros without one."""
    if not path:
        return 0, 0.0
    try:
        with open(path, "rb") as f:
            waits, nanoseconds = struct.unpack("=QQ", f.read(16))
    except (FileNotFoundError, struct.error):
        return 0, 0.0
    return waits, nanoseconds / 1e6


def memory_mb(pid):
    """Resident memory and mapped shared memory (System V segments, and the region the client
    shares with its X server for painting, where that is made from a descriptor), in MB."""
    rss = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1]) / 1024
    shared = 0
    with open(f"/proc/{pid}/maps") as f:
        for line in f:
            if "SYSV" in line or cs.REGION_NAME in line:
                start, end = line.split()[0].split("-")
                shared += int(end, 16) - int(start, 16)
    return rss, shared / 2**20


def xdotool(display, *args):
    return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True, check=True).stdout


def visible_window(display, pid, name):
    def found():
        out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                              "--name", name], env=dict(os.environ, DISPLAY=display),
                             capture_output=True, text=True).stdout.split()
        return out[0] if out else None
    cs.wait_for(lambda: found() is not None, 60, f"the window {name}")
    return found()


class Program:
    """What a step needs of the client or the peer: its display, window, process and the file
    where typed lines arrive."""

    def __init__(self, display, window, pid, record, server_pid, waits_file=None):
        self.display, self.window, self.pid, self.record = display, window, pid, record
        self.server_pid = server_pid
        self.waits_file = waits_file

    def has_line(self, text):
        return cs.file_has(self.record, text)


def run_steps(program, sizes, tag):
    """Each resize, a typed line after it; returns [(cpu_ms, wall_ms, rss_mb, shm_mb,
    server_cpu_ms, x_waits, x_waited_ms)] and the memory at start."""
    xdotool(program.display, "windowfocus", program.window)
    start_memory = memory_mb(program.pid)
    results = []
    for n, (w, h) in enumerate(sizes):
        line = f"{tag}resize{n}"
        cpu0 = thread_seconds(program.pid)
        server0 = thread_seconds(program.server_pid)
        waits0, waited0 = x_waits(program.waits_file)
        t0 = time.monotonic()
        xdotool(program.display, "windowsize", program.window, str(w), str(h))
        xdotool(program.display, "type", "--delay", "5", line)
        xdotool(program.display, "key", "Return")
        cs.wait_for(lambda: program.has_line(line), STEP_LIMIT, f"the line typed at {w}x{h}")
        wall = time.monotonic() - t0
        # Then until it has been quiet for a moment: a paint may follow the line.
        last = thread_seconds(program.pid)
        while True:
            time.sleep(QUIET_WINDOW)
            now = thread_seconds(program.pid)
            if now - last < QUIET_SHARE * QUIET_WINDOW:
                break
            last = now
        server = thread_seconds(program.server_pid) - server0
        waits, waited = x_waits(program.waits_file)
        rss, shm = memory_mb(program.pid)
        results.append(((last - cpu0) * 1000, wall * 1000, rss, shm, server * 1000,
                        waits - waits0, waited - waited0))
    return results, start_memory


def client_round(args, procs, work, client, tag, sizes):
    x, display = cs.start_x_server(procs, SCREEN)
    script = os.path.join(work, "session.txt")
    with open(script, "w") as f:
        f.write("text Welcome.\\n\nsend kvp key=login kvalue=Ana\nwait 3000\n")
    s = cs.ClientSession(args, procs, work, script, tag, x_display=display)
    waits_file = os.path.join(work, "x-waits-" + tag)
    s.env["LD_PRELOAD"] = args.wait_counter
    s.env["QM_X_WAITS_FILE"] = waits_file
    busy = None
    try:
        if args.busy_x:
            busy = procs.start([sys.executable, os.path.abspath(__file__), "--keep-busy", display],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        s.start_client(client)
        cs.wait_for(s.authenticated, 60, "authentication")
        window = visible_window(display, s.client.pid, "^Quellmoor - Player Ana$")
        program = Program(display, window, s.client.pid, s.record, x.pid, waits_file)
        return run_steps(program, sizes, tag)
    finally:
        s.close()
        if busy:
            procs.stop(busy)
        procs.stop(x)


def peer_round(procs, work, tag, sizes):
    x, display = cs.start_x_server(procs, SCREEN)
    home = os.path.join(work, "peer-" + tag)
    os.makedirs(home, exist_ok=True)
    record = os.path.join(home, "typed")
    open(record, "w").close()
    xterm = procs.start(
        ["xterm", "-fa", cs.XTERM_FONT, "-fs", cs.XTERM_FONT_POINTS, "-geometry",
         cs.XTERM_GEOMETRY, "-bg", "black", "-fg", "grey90", "-T", "peer", "-e", "sh", "-c",
         'exec cat >> "$0"', record],
        cwd=home, env=dict(os.environ, HOME=home, DISPLAY=display), stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, start_new_session=True)
    xterm.own_group = True
    try:
        window = visible_window(display, xterm.pid, "^peer$")
        return run_steps(Program(display, window, xterm.pid, record, x.pid), sizes, tag)
    finally:
        procs.stop(xterm)
        procs.stop(x)


def x_peak_mb(pid):
    """The process's peak resident memory (VmHWM), in MB."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0.0


def x_resident_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def forget_peak(pid):
    """Resets the process's peak resident memory to what it holds now, where the system lets it
    (Linux 4.0 and later, the process's owner)."""
    try:
        with open(f"/proc/{pid}/clear_refs", "w") as f:
            f.write("5")
    except OSError:
        pass


def beyond_script(work):
    """The test server's session: a login, then a line of game text every 10 ms."""
    path = os.path.join(work, "beyond.txt")
    if os.path.exists(path):
        return path
    lines, _ = cs.game_lines(BEYOND_STREAM * BEYOND_LINES_A_SECOND)
    with open(path, "w") as f:
        f.write(f"text Welcome.\\n\nsend kvp key=login kvalue=Ana\nwait {cs.TEXT_DELAY}\n")
        for line in lines:
            f.write(f"text {line}\\n\nwait {1 / BEYOND_LINES_A_SECOND}\n")
        f.write("wait 900\n")
    return path


def longest_stall(log, start):
    """The longest main-loop stall the client's log reports after byte start, in seconds (0: none
    over a second)."""
    try:
        with open(log, "rb") as f:
            f.seek(start)
            text = f.read().decode(errors="replace")
    except FileNotFoundError:
        return 0.0
    return max((float(m) for m in STALL_LINE.findall(text)), default=0.0)


def window_geometry(program):
    """The window's size as WIDTHxHEIGHT ("?" when it cannot be read)."""
    try:
        out = xdotool(program.display, "getwindowgeometry", program.window)
    except subprocess.CalledProcessError:
        return "?"
    found = re.search(r"Geometry: ([0-9]+x[0-9]+)", out)
    return found.group(1) if found else "?"


def beyond_case(program, sizes, lost=lambda: False, pause=0):
    """The window asked for each of sizes in turn, a line typed at once after each (waited for),
    pause seconds of stream between them and BEYOND_HOLD after the last, then the window asked
    back to START and a line typed again. Returns (cpu_ms, x_cpu_ms, x_peak_mb, x_rise_mb,
    first_line_s, lines, kept) where lines counts the typed lines that arrived and kept is the
    window's size before it was asked back."""
    xdotool(program.display, "windowfocus", program.window)
    forget_peak(program.server_pid)
    x_before = x_resident_mb(program.server_pid)
    cpu0, server0 = thread_seconds(program.pid), thread_seconds(program.server_pid)
    t0 = time.monotonic()
    arrived, first, kept = 0, None, "?"
    # The client's CPU as last seen: one that ends takes its count with it.
    cpu_seen = cpu0
    steps = list(sizes) + [START]
    for n, (w, h) in enumerate(steps):
        if n == len(sizes):
            kept = window_geometry(program)
        line = f"beyond{n}x{w}"
        # A program that has ended (its window gone, its session dropped) is asked nothing more:
        # the case has its figures so far, and did not hold.
        if lost():
            break
        try:
            xdotool(program.display, "windowsize", program.window, str(w), str(h))
            xdotool(program.display, "type", "--delay", "5", line)
            xdotool(program.display, "key", "Return")
        except subprocess.CalledProcessError:
            break
        end = time.monotonic() + STEP_LIMIT
        while time.monotonic() < end and not program.has_line(line) and not lost():
            cpu_seen = max(cpu_seen, thread_seconds(program.pid))
            time.sleep(0.01)
        if program.has_line(line):
            arrived += 1
            if first is None:
                first = time.monotonic() - t0
        if n < len(sizes) - 1:
            time.sleep(pause)
        elif n == len(sizes) - 1:
            time.sleep(BEYOND_HOLD)
    cpu = (max(cpu_seen, thread_seconds(program.pid)) - cpu0) * 1000
    server = (thread_seconds(program.server_pid) - server0) * 1000
    peak = x_peak_mb(program.server_pid)
    return cpu, server, peak, peak - x_before, first, arrived, kept


def wm_running(display):
    out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                         env=dict(os.environ, DISPLAY=display), capture_output=True, text=True)
    return "window id" in out.stdout


def compositor_running(display):
    """Whether xcompmgr has taken the display: it makes a window of its name as it takes the
    selection of the screen's compositing manager."""
    out = subprocess.run(["xdotool", "search", "--name", "^xcompmgr$"],
                         env=dict(os.environ, DISPLAY=display), capture_output=True, text=True)
    return out.returncode == 0 and out.stdout.strip() != ""


def start_desktop(procs, work, display, desktop, tag):
    """xcompmgr on display, beside the window manager desktop names (none: no manager; i3 makes
    every window floating), each with a configuration of the run's own; returns their processes
    once they have taken the display."""
    started = []
    if desktop is None:
        return started
    env = dict(os.environ, DISPLAY=display)
    if desktop != "none":
        home = os.path.join(work, "desktop-" + tag)
        os.makedirs(home, exist_ok=True)
        if desktop == "fluxbox":
            init = os.path.join(home, "fluxbox.init")
            with open(init, "w") as f:
                f.write("session.screen0.toolbar.visible: false\nsession.screen0.workspaces: 1\n"
                        f"session.keyFile: {home}/keys\nsession.appsFile: {home}/apps\n")
            for name in ("keys", "apps"):
                open(os.path.join(home, name), "w").close()
            argv = ["fluxbox", "-rc", init]
        else:
            config = os.path.join(home, "i3.config")
            with open(config, "w") as f:
                f.write("# i3 config file (v4)\nfont pango:DejaVu Sans 8\n"
                        f"ipc-socket {home}/i3.socket\nfocus_follows_mouse no\n"
                        "for_window [class=\".*\"] floating enable\n")
            argv = ["i3", "-c", config]
        started.append(procs.start(argv, env=dict(env, HOME=home, XDG_CONFIG_HOME=home),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        cs.wait_for(lambda: wm_running(display), 60, desktop)
    started.append(procs.start(["xcompmgr"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL))
    cs.wait_for(lambda: compositor_running(display), 60, "xcompmgr")
    return started


def beyond_client_run(args, procs, work, client, tag, screen, sizes, desktop=None, pause=0):
    """One client on a screen of its own (with the desktop start_desktop makes, if any): the
    case's figures and its longest stall and whether the session held."""
    x, display = cs.start_x_server(procs, screen)
    started = []
    s = None
    try:
        started = start_desktop(procs, work, display, desktop, tag)
        s = cs.ClientSession(args, procs, work, beyond_script(work), tag, x_display=display)
        s.start_client(client)
        cs.wait_for(s.authenticated, 60, "authentication")
        window = visible_window(display, s.client.pid, "^Quellmoor - Player Ana$")
        time.sleep(cs.TEXT_DELAY + cs.SETTLE_SECONDS)
        log = os.path.join(s.home, ".Quellmoor", "wendle_log.txt")
        log_start = os.path.getsize(log) if os.path.exists(log) else 0
        program = Program(display, window, s.client.pid, s.record, x.pid)
        closed = lambda: cs.file_has(s.record, "# connection closed")
        figures = beyond_case(program, sizes, lost=lambda: closed() or s.client.poll() is not None,
                              pause=pause)
        held = s.client.poll() is None and not closed() and figures[5] == len(sizes) + 1
        return figures + (longest_stall(log, log_start), held)
    finally:
        if s:
            s.close()
        for p in reversed(started):
            procs.stop(p)
        procs.stop(x)


# xterm's stand-in for the game: a line of the same text every 10 ms onto the terminal, and each
# line typed appended to the record.
PEER_STREAM = r"""
import sys, threading, time
lines = open(sys.argv[1]).read().splitlines()
def stream():
    for n in range(10 ** 9):
        sys.stdout.write(lines[n % len(lines)] + "\n")
        sys.stdout.flush()
        time.sleep(float(sys.argv[3]))
threading.Thread(target=stream, daemon=True).start()
for typed in sys.stdin:
    with open(sys.argv[2], "a") as f:
        f.write(typed)
"""


def beyond_peer_run(procs, work, tag, screen, sizes, desktop=None, pause=0):
    x, display = cs.start_x_server(procs, screen)
    try:
        started = start_desktop(procs, work, display, desktop, "x" + tag)
    except Exception:
        procs.stop(x)
        raise
    home = os.path.join(work, "peer-" + tag)
    os.makedirs(home, exist_ok=True)
    record = os.path.join(home, "typed")
    open(record, "w").close()
    text = os.path.join(work, "peer-text.txt")
    if not os.path.exists(text):
        _, peer = cs.game_lines(2000)
        with open(text, "wb") as f:
            f.write(cs.raw_text(peer))
    program_file = os.path.join(work, "peer-stream.py")
    with open(program_file, "w") as f:
        f.write(PEER_STREAM)
    xterm = procs.start(
        ["xterm", "-fa", cs.XTERM_FONT, "-fs", cs.XTERM_FONT_POINTS, "-geometry",
         cs.XTERM_GEOMETRY, "-bg", "black", "-fg", "grey90", "-T", "peer", "-e", sys.executable,
         program_file, text, record, str(1 / BEYOND_LINES_A_SECOND)],
        cwd=home, env=dict(os.environ, HOME=home, DISPLAY=display), stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, start_new_session=True)
    xterm.own_group = True
    try:
        window = visible_window(display, xterm.pid, "^peer$")
        time.sleep(cs.SETTLE_SECONDS)
        program = Program(display, window, xterm.pid, record, x.pid)
        return beyond_case(program, sizes, lost=lambda: xterm.poll() is not None, pause=pause)
    finally:
        procs.stop(xterm)
        for p in reversed(started):
            procs.stop(p)
        procs.stop(x)


# The figures of the rows of beyond_client_run (and the first seven of beyond_peer_run's), over
# rounds.
def median_of(rows, k):
    values = [row[k] for row in rows if row[k] is not None]
    return statistics.median(values) if values else None


def held_of(rows):
    return f"{sum(1 for row in rows if row[8])}/{len(rows)}"


def stall_text(value):
    return "  < 1 s" if value < 1 else f"{value:5.1f} s"


def run_beyond(args, procs, work, client, against):
    """Every case of the part beyond the screen, each build's client and xterm in turn; prints
    the table."""
    cases = [(screen, size) for screen in BEYOND_SCREENS for size in BEYOND_SIZES]
    ours, theirs, peers = {}, {}, {}
    for r in range(args.rounds):
        for screen, size in cases:
            key = (screen, size)
            tag = f"{r}{screen}{size[0]}"
            ours.setdefault(key, []).append(
                beyond_client_run(args, procs, work, client, "b" + tag, screen, [size]))
            if against:
                theirs.setdefault(key, []).append(
                    beyond_client_run(args, procs, work, against, "ba" + tag, screen, [size]))
            peers.setdefault(key, []).append(
                beyond_peer_run(procs, work, "bx" + tag, screen, [size]))

    median, held, stall = median_of, held_of, stall_text

    def seconds(value):
        return "   never" if value is None else f"{value:6.1f} s"

    of = f", medians of {args.rounds} rounds" if args.rounds > 1 else ""
    print(f"window asked for more than the screen on Xvfbs without a window manager, text at "
          f"{BEYOND_LINES_A_SECOND} lines a second{of}")
    head = (f"  {'screen':>9}  {'asked':>11}  {'stall':>7}  {'client CPU':>10}  {'its X':>8}"
            f"  {'X peak':>7}  {'rise':>7}  {'line after':>10}  {'held':>4}")
    if against:
        head += (f"  {'--against stall':>15}  {'CPU':>8}  {'its X':>8}  {'X peak':>7}"
                 f"  {'rise':>7}  {'line after':>10}  {'held':>4}")
    head += f"  {'xterm CPU':>9}  {'its X':>8}  {'X peak':>7}  {'ratio':>6}"
    print(head)
    for screen, size in cases:
        c, x = ours[(screen, size)], peers[(screen, size)]
        cpu, xcpu = median(c, 0), median(c, 1)
        row = (f"  {screen.rsplit('x', 1)[0]:>9}  {size[0]:>5}x{size[1]:<5}  "
               f"{stall(median(c, 7)):>7}  {cpu:7.0f} ms  {xcpu:5.0f} ms  {median(c, 2):4.0f} MB"
               f"  {median(c, 3):+4.0f} MB  {seconds(median(c, 4)):>10}  {held(c):>4}")
        if against:
            o = theirs[(screen, size)]
            row += (f"  {stall(median(o, 7)):>15}  {median(o, 0):5.0f} ms  {median(o, 1):5.0f} ms"
                    f"  {median(o, 2):4.0f} MB  {median(o, 3):+4.0f} MB"
                    f"  {seconds(median(o, 4)):>10}  {held(o):>4}")
        ratio = (median(x, 0) + median(x, 1)) / (cpu + xcpu) if cpu + xcpu > 0 else float("nan")
        row += (f"  {median(x, 0):6.0f} ms  {median(x, 1):5.0f} ms  {median(x, 2):4.0f} MB"
                f"  {ratio:6.3f}")
        print(row, flush=True)
    print("  stall: the longest span between two passes of the client's main loop from the ask to"
          " the last line; CPU: from the ask to the last line; X peak: its server's peak memory"
          " meanwhile, rise: over what the server held at the ask; line after: the first line's"
          " arrival after the ask; held: the session held (cases that held, of all)")


def run_repeated(args, procs, work, client, against):
    """The asks one after the other on each desktop, each build's client and xterm in turn;
    prints the table."""
    ours, theirs, peers = {}, {}, {}
    for r in range(args.rounds):
        for desktop in REPEAT_DESKTOPS:
            tag = f"{r}{desktop}"
            ours.setdefault(desktop, []).append(beyond_client_run(
                args, procs, work, client, "r" + tag, REPEAT_SCREEN, REPEAT_ASKS, desktop,
                REPEAT_PAUSE))
            if against:
                theirs.setdefault(desktop, []).append(beyond_client_run(
                    args, procs, work, against, "ra" + tag, REPEAT_SCREEN, REPEAT_ASKS, desktop,
                    REPEAT_PAUSE))
            peers.setdefault(desktop, []).append(beyond_peer_run(
                procs, work, "rx" + tag, REPEAT_SCREEN, REPEAT_ASKS, desktop, REPEAT_PAUSE))

    median, held, stall = median_of, held_of, stall_text

    def kept(rows):
        return ",".join(sorted({row[6] for row in rows}))

    def client_columns(rows):
        return (f"  {stall(median(rows, 7)):>7}  {median(rows, 0):7.0f} ms  {median(rows, 1):6.0f} ms"
                f"  {median(rows, 2):5.0f} MB  {median(rows, 3):+6.0f} MB  {kept(rows):>11}"
                f"  {held(rows):>4}")

    asked = ", then ".join(f"{w} x {h}" for w, h in REPEAT_ASKS)
    of = f", medians of {args.rounds} rounds" if args.rounds > 1 else ""
    print(f"window asked for {asked} on a {REPEAT_SCREEN.rsplit('x', 1)[0]} Xvfb with xcompmgr,"
          f" text at {BEYOND_LINES_A_SECOND} lines a second{of}")
    columns = (f"  {'stall':>7}  {'client CPU':>10}  {'its X':>9}  {'X peak':>8}  {'rise':>9}"
               f"  {'kept':>11}  {'held':>4}")
    head = f"  {'desktop':>8}" + columns
    if against:
        head += "  |--against" + columns
    head += f"  |{'xterm CPU':>10}  {'its X':>9}  {'X peak':>8}  {'kept':>11}  {'ratio':>6}"
    print(head)
    for desktop in REPEAT_DESKTOPS:
        c, x = ours[desktop], peers[desktop]
        row = f"  {desktop:>8}" + client_columns(c)
        if against:
            row += "  |         " + client_columns(theirs[desktop])
        cpu, xcpu = median(c, 0), median(c, 1)
        ratio = (median(x, 0) + median(x, 1)) / (cpu + xcpu) if cpu + xcpu > 0 else float("nan")
        row += (f"  |{median(x, 0):7.0f} ms  {median(x, 1):6.0f} ms  {median(x, 2):5.0f} MB"
                f"  {kept(x):>11}  {ratio:6.3f}")
        print(row, flush=True)
    print("  desktop: none is xcompmgr alone, i3 keeps every window floating; stall: the longest"
          " span between two passes of the client's main loop from the first ask to the last"
          " line; CPU: over the same span; X peak: its server's peak memory meanwhile, rise: over"
          " what the server held at the first ask; kept: the window's size after the asks; held:"
          " the session held, every line arrived (cases that held, of all)")


def median_rows(rounds):
    """The median of each figure of each step over the rounds."""
    return [tuple(statistics.median(r[i][k] for r in rounds) for k in range(7))
            for i in range(len(rounds[0]))]


# The first resize on a new screen, and exposes of the whole window.
FRESH_SCREEN = "7680x4320x24"
AIM_FRESH_MS = 1000
EXPOSE_SCREENS = ["1920x1080", "3840x2160", "7680x4320"]
EXPOSE_TRIALS = 5
AIM_EXPOSE_MS = 20


class WindowProbe:
    """bin/window_probe on a display: asks and answers one line at a time."""

    def __init__(self, procs, probe, display):
        self.procs = procs
        self.p = procs.start([probe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             env=dict(os.environ, DISPLAY=display), text=True, bufsize=1)

    def ask(self, command):
        self.p.stdin.write(command + "\n")
        self.p.stdin.flush()
        line = self.p.stdout.readline()
        if not line:
            raise RuntimeError(f"the window probe did not answer {command!r}")
        return line.split()

    def close(self):
        try:
            self.p.stdin.close()
        except OSError:
            pass
        self.procs.stop(self.p)


def wait_cpu_quiet(pid):
    """Until the process has run below QUIET_SHARE of a core for QUIET_WINDOW."""
    last = thread_seconds(pid)
    while True:
        time.sleep(QUIET_WINDOW)
        now = thread_seconds(pid)
        if now - last < QUIET_SHARE * QUIET_WINDOW:
            return
        last = now


def fresh_case(args, program, log=None):
    """The window, at the start size on a screen nothing has drawn on yet, resized to fill it, a
    line typed at once. Returns (longest unanswered ms or None, line after ms, stall s)."""
    w, h = cs.screen_size(FRESH_SCREEN)
    xdotool(program.display, "windowfocus", program.window)
    wait_cpu_quiet(program.pid)
    probe = WindowProbe(program.procs, args.window_probe, program.display)
    try:
        log_start = os.path.getsize(log) if log and os.path.exists(log) else 0
        probe.ask(f"ping {program.window}")
        time.sleep(0.2)
        t0 = time.monotonic()
        xdotool(program.display, "windowsize", program.window, str(w), str(h))
        xdotool(program.display, "type", "--delay", "5", "freshline")
        xdotool(program.display, "key", "Return")
        cs.wait_for(lambda: program.has_line("freshline"), STEP_LIMIT, "the line after the resize")
        wall = (time.monotonic() - t0) * 1000
        wait_cpu_quiet(program.pid)
        answered, longest = probe.ask("pings")[1:]
        stall = longest_stall(log, log_start) if log else 0.0
        return (float(longest) if int(answered) > 0 else None), wall, stall
    finally:
        probe.close()


def client_session(args, procs, work, client, tag, screen, fill):
    """A client logged in on a new Xvfb of the screen given (its window filling it when fill);
    returns (session, X server, Program)."""
    x, display = cs.start_x_server(procs, screen)
    script = os.path.join(work, "session.txt")
    with open(script, "w") as f:
        f.write("text Welcome.\\n\nsend kvp key=login kvalue=Ana\nwait 3000\n")
    s = cs.ClientSession(args, procs, work, script, tag, x_display=display)
    try:
        s.start_client(client)
        if fill:
            cs.fill_screen(display, s.client.pid, screen)
        cs.wait_for(s.authenticated, 60, "authentication")
        window = visible_window(display, s.client.pid, "^Quellmoor - Player Ana$")
    except Exception:
        s.close()
        procs.stop(x)
        raise
    program = Program(display, window, s.client.pid, s.record, x.pid)
    program.procs = procs
    return s, x, program


def peer_session(procs, work, tag, screen, fill):
    """xterm with `cat` taking what is typed, on a new Xvfb (maximised when fill)."""
    x, display = cs.start_x_server(procs, screen)
    home = os.path.join(work, "peer-" + tag)
    os.makedirs(home, exist_ok=True)
    record = os.path.join(home, "typed")
    open(record, "w").close()
    size = ["-maximized"] if fill else ["-geometry", cs.XTERM_GEOMETRY]
    xterm = procs.start(
        ["xterm", "-fa", cs.XTERM_FONT, "-fs", cs.XTERM_FONT_POINTS, *size, "-bg", "black",
         "-fg", "grey90", "-T", "peer", "-e", "sh", "-c", 'exec cat >> "$0"', record],
        cwd=home, env=dict(os.environ, HOME=home, DISPLAY=display), stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, start_new_session=True)
    xterm.own_group = True
    try:
        window = visible_window(display, xterm.pid, "^peer$")
    except Exception:
        procs.stop(xterm)
        procs.stop(x)
        raise
    program = Program(display, window, xterm.pid, record, x.pid)
    program.procs = procs
    return xterm, x, program


def client_fresh(args, procs, work, client, tag):
    s, x, program = client_session(args, procs, work, client, tag, FRESH_SCREEN, False)
    try:
        return fresh_case(args, program, os.path.join(s.home, ".Quellmoor", "wendle_log.txt"))
    finally:
        s.close()
        procs.stop(x)


def peer_fresh(args, procs, work, tag):
    xterm, x, program = peer_session(procs, work, tag, FRESH_SCREEN, False)
    try:
        return fresh_case(args, program)
    finally:
        procs.stop(xterm)
        procs.stop(x)


def run_fresh(args, procs, work, client, against):
    """The first resize on a new screen, each build's client and xterm in turn; prints the
    table."""
    runs = [("client", client)] + ([("--against", against)] if against else [])
    results = {name: [] for name, _ in runs}
    results["xterm"] = []
    for r in range(args.rounds):
        for name, program in runs:
            tag = f"f{name.strip('-')}{r}"
            results[name].append(client_fresh(args, procs, work, program, tag))
        results["xterm"].append(peer_fresh(args, procs, work, f"fx{r}"))

    def ms(value):
        return "       -" if value is None else f"{value:5.0f} ms"

    of = f", medians of {args.rounds} rounds" if args.rounds > 1 else ""
    print(f"first resize on a new {FRESH_SCREEN.rsplit('x', 1)[0]} Xvfb (its frame buffer never"
          f" drawn on), no window manager: from {START[0]}x{START[1]} to fill the screen, a line"
          f" typed at once{of}")
    print(f"  {'program':>10}  {'main loop held':>14}  {'worst':>8}  {'line after':>10}"
          f"  {'stall logged':>12}")
    for name in list(results):
        rows = results[name]
        held = [row[0] for row in rows if row[0] is not None]
        median = statistics.median(held) if held else None
        print(f"  {name:>10}  {ms(median):>14}  {ms(max(held) if held else None):>8}"
              f"  {statistics.median(row[1] for row in rows):7.0f} ms"
              f"  {stall_text(max(row[2] for row in rows)):>12}")
    print(f"  main loop held: the longest the program left the window manager's ping"
          f" (_NET_WM_PING, asked again a millisecond after each answer) unanswered, from before"
          f" the resize until it fell quiet (- where the program does not answer it); aim"
          f" < {AIM_FRESH_MS} ms; stall logged: the longest the client's log reports (over a"
          f" second)", flush=True)


def expose_trials(args, program, trials):
    """The window laid over and uncovered trials times; [(answer ms, right ms)]."""
    xdotool(program.display, "mousemove", "0", "0")
    probe = WindowProbe(program.procs, args.window_probe, program.display)
    try:
        time.sleep(1.0)
        wait_cpu_quiet(program.pid)
        probe.ask("snap")
        out = []
        for _ in range(trials):
            probe.ask("cover")
            time.sleep(0.5)
            wait_cpu_quiet(program.pid)
            answer, right = (float(v) for v in probe.ask("uncover")[1:])
            out.append((answer, None if right < 0 else right))
            wait_cpu_quiet(program.pid)
        return out
    finally:
        probe.close()


def run_expose(args, procs, work, client, against):
    """Exposes of the whole window at each screen size, each build's client and xterm; prints
    the table."""
    runs = [("client", client)] + ([("--against", against)] if against else [])
    trials = EXPOSE_TRIALS * args.rounds
    print(f"expose of the whole window: a window laid over the whole screen is taken away, a"
          f" round trip made at once (the server's answer); the time until the program's pixels"
          f" are right again, {trials} trials; aim: within {AIM_EXPOSE_MS} ms of the answer")
    print(f"  {'screen':>9}  {'program':>10}  {'answer':>9}  {'right after answer':>18}"
          f"  {'worst':>8}  {'never':>5}")
    for screen in EXPOSE_SCREENS:
        size = screen + "x24"
        cases = []
        for name, program in runs:
            tag = f"e{name.strip('-')}{screen}"
            s, x, p = client_session(args, procs, work, program, tag, size, True)
            try:
                cases.append((name, expose_trials(args, p, trials)))
            finally:
                s.close()
                procs.stop(x)
        xterm, x, p = peer_session(procs, work, f"ex{screen}", size, True)
        try:
            cases.append(("xterm", expose_trials(args, p, trials)))
        finally:
            procs.stop(xterm)
            procs.stop(x)
        for name, rows in cases:
            answer = statistics.median(row[0] for row in rows)
            late = [row[1] - row[0] for row in rows if row[1] is not None]
            never = sum(1 for row in rows if row[1] is None)
            median = f"{statistics.median(late):5.0f} ms" if late else "      -"
            worst = f"{max(late):5.0f} ms" if late else "      -"
            print(f"  {screen:>9}  {name:>10}  {answer:6.1f} ms  {median:>18}  {worst:>8}"
                  f"  {never:>5}", flush=True)
    print("  answer: the round trip made at the uncover (median); right after answer: from it to"
          " the program's pixels being right again (median); never: not right within 20 s")


def main():
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build", default=os.path.join(source, "build"),
                   help="build directory (relative to the current one)")
    p.add_argument("--rounds", type=int, default=1, help="rounds; figures are the medians")
    p.add_argument("--against", metavar="DIR",
                   help="another build directory whose client also runs each round")
    p.add_argument("--huge", action="store_true",
                   help="also resize to 10000 x 10000 and back")
    p.add_argument("--busy-x", action="store_true",
                   help="keep each X server busy with another client meanwhile")
    p.add_argument("--only", default="resize,beyond,fresh,expose",
                   help="the parts to run, of resize, beyond, fresh and expose (default all)")
    p.add_argument("--keep-busy", metavar="DISPLAY", help=argparse.SUPPRESS)
    args = p.parse_args()
    if args.keep_busy:
        keep_x_busy(args.keep_busy)
        return
    if args.rounds < 1:
        sys.exit("window_resize.py: --rounds must be at least 1")
    args.source = source
    args.build = os.path.abspath(args.build)
    client = os.path.join(args.build, "bin", "quellmoor")
    against = os.path.join(os.path.abspath(args.against), "bin", "quellmoor") if args.against else None
    args.wait_counter = os.path.join(args.build, "bin", "libqm_x_wait_counter.so")
    args.window_probe = os.path.join(args.build, "bin", "window_probe")
    for program in (client, os.path.join(args.build, "bin", "quellmoor-testserver"), against):
        if program and not os.access(program, os.X_OK):
            sys.exit(f"window_resize.py: {program} is missing; build first (--build DIR)")
    if not os.access(args.window_probe, os.X_OK):
        sys.exit(f"window_resize.py: {args.window_probe} is missing; build first (--build DIR)")
    if not os.path.exists(args.wait_counter):
        sys.exit(f"window_resize.py: {args.wait_counter} is missing; build first (--build DIR)")
    for program in ("Xvfb", "xterm", "xdotool", "xprop", "xcompmgr", "fluxbox", "i3"):
        if not shutil.which(program):
            sys.exit(f"window_resize.py: {program} is missing (scripts/install-deps.sh)")
    sizes = BASE_SIZES + (HUGE_SIZES if args.huge else [])
    parts = set(args.only.split(","))
    if not parts or parts - {"resize", "beyond", "fresh", "expose"}:
        sys.exit("window_resize.py: --only takes resize, beyond, fresh, expose or some of them")

    procs = cs.Processes()
    work = tempfile.mkdtemp(prefix="qm_bench_resize.")

    def stop_on_signal(signum, frame):
        raise KeyboardInterrupt(f"signal {signum}")
    signal.signal(signal.SIGTERM, stop_on_signal)
    signal.signal(signal.SIGHUP, stop_on_signal)
    try:
        if "resize" in parts:
            run_resize(args, procs, work, client, against, sizes)
        if "beyond" in parts:
            run_repeated(args, procs, work, client, against)
            run_beyond(args, procs, work, client, against)
        if "fresh" in parts:
            run_fresh(args, procs, work, client, against)
        if "expose" in parts:
            run_expose(args, procs, work, client, against)
    finally:
        procs.stop_all()
        shutil.rmtree(work, ignore_errors=True)


def run_resize(args, procs, work, client, against, sizes):
    """The resize steps, each build's client and xterm in turn; prints the table."""
    ours, theirs, peers, starts, other_starts = [], [], [], [], []
    for r in range(args.rounds):
        steps, start = client_round(args, procs, work, client, f"c{r}", sizes)
        ours.append(steps)
        starts.append(start)
        if against:
            steps, start = client_round(args, procs, work, against, f"a{r}", sizes)
            theirs.append(steps)
            other_starts.append(start)
        peers.append(peer_round(procs, work, f"x{r}", sizes)[0])

    client_rows, peer_rows = median_rows(ours), median_rows(peers)
    other_rows = median_rows(theirs) if theirs else None
    start_rss = statistics.median(s[0] for s in starts)
    of = f", medians of {args.rounds} rounds" if args.rounds > 1 else ""
    busy = ", X servers kept busy by another client" if args.busy_x else ""
    print(f"window resize on a {SCREEN.rsplit('x', 1)[0]} Xvfb, no window manager{busy}{of}; "
          f"client at start {start_rss:.0f} MB resident")
    head = f"  {'to size':>11}  {'client CPU':>10}  {'its X':>7}  {'line after':>10}  {'RSS':>7}"
    head += f"  {'shm mapped':>10}  {'X waits':>7}  {'waited':>9}"
    head += f"  {'xterm CPU':>9}  {'its X':>7}  {'xterm RSS':>9}  {'ratio':>6}"
    if other_rows:
        head += f"  {'--against CPU':>13}  {'its RSS':>7}  {'line after':>10}  {'X waits':>7}"
        head += f"  {'waited':>9}"
    print(head)
    for (w, h), c, x, o in zip(sizes, client_rows, peer_rows, other_rows or [None] * len(sizes)):
        ratio = (x[0] + x[4]) / (c[0] + c[4]) if c[0] + c[4] > 0 else float("nan")
        row = (f"  {w:>5}x{h:<5}  {c[0]:7.0f} ms  {c[4]:4.0f} ms  {c[1]:7.0f} ms  {c[2]:4.0f} MB"
               f"  {c[3]:7.0f} MB  {c[5]:7.0f}  {c[6]:6.0f} ms"
               f"  {x[0]:6.0f} ms  {x[4]:4.0f} ms  {x[2]:6.0f} MB  {ratio:6.3f}")
        if o:
            row += (f"  {o[0]:10.0f} ms  {o[2]:4.0f} MB  {o[1]:7.0f} ms  {o[5]:7.0f}"
                    f"  {o[6]:6.0f} ms")
        print(row)
    print(f"  X waits, all resizes: client {sum(c[5] for c in client_rows):.0f} "
          f"({sum(c[6] for c in client_rows):.0f} ms)" +
          (f", --against {sum(o[5] for o in other_rows):.0f} "
           f"({sum(o[6] for o in other_rows):.0f} ms)" if other_rows else ""))
    first_4k = client_rows[0][0]
    kept = client_rows[1][2] - start_rss
    print(f"  984x728 to 3840x2160: client {first_4k:.0f} ms   (aim <= {AIM_4K_MS} ms: "
          f"{cs.within(first_4k, AIM_4K_MS, 0)})")
    print(f"  back at 984x728 after 3840x2160: {kept:+.0f} MB on the start   (aim <= "
          f"{AIM_KEPT_MB} MB: {cs.within(kept, AIM_KEPT_MB, 0)})")
    print(f"  back at 984x728 after 7680x4320: {client_rows[7][2] - start_rss:+.0f} MB on the start")
    client_4k = client_rows[0][0] + client_rows[0][4]
    peer_4k = peer_rows[0][0] + peer_rows[0][4]
    print(f"  ratio: {peer_4k / client_4k if client_4k > 0 else float('nan'):.3f}   "
          f"(xterm's CPU with its X server's over the client's with its X server's, 984x728 to "
          f"3840x2160)", flush=True)


if __name__ == "__main__":
    main()
