#!/usr/bin/env python3
"""Owns the X primary selection and does not give its text, as a frozen or broken program does.
Usage: selection_owner.py [--slowly TEXT PIECES | --held TEXT] [TARGET...]. Uses the display in
DISPLAY.

Without TARGETs it never answers anything (it reads no event at all, like a frozen program).
With TARGETs it answers TARGETS with TARGETS and those names, and never any other request, but
with --slowly it answers UTF8_STRING too: with TEXT in PIECES pieces (the protocol's INCR
transfer), each a fifth of a second after the requestor took the one before, as a busy program
sends a long text. With --held it answers UTF8_STRING with TEXT as a program does that takes its
time: it prints "asked", then sends one character at a time, each half a second after the
requestor took the one before, keeping the last until it is let go on, and then sends the rest
at once. Each SIGUSR1 lets one such answer go on: the one under way, or else the next one. After
each piece it prints "sent N" (N counts the pieces it has sent), and as the requestor takes
one, "taken N".
Once it owns the selection it prints the line "owner"; it runs until it is killed."""
import ctypes
import os
import select
import signal
import sys
import time


def say(line):
    """A line on standard output; a reader that has gone is no failure."""
    try:
        print(line, flush=True)
    except BrokenPipeError:
        sys.stdout = open(os.devnull, "w")

PropertyNotify = 28
PropertyDelete = 1
PropertyChangeMask = 1 << 22
SelectionRequest = 30
SelectionNotify = 31
PropModeReplace = 0
XA_ATOM = 4
NoEventMask = 0
CurrentTime = 0


class XSelectionRequestEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("owner", ctypes.c_ulong), ("requestor", ctypes.c_ulong),
                ("selection", ctypes.c_ulong), ("target", ctypes.c_ulong),
                ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class XSelectionEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong),
                ("time", ctypes.c_ulong)]


class XPropertyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("atom", ctypes.c_ulong), ("time", ctypes.c_ulong),
                ("state", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xselectionrequest", XSelectionRequestEvent),
                ("xselection", XSelectionEvent), ("xproperty", XPropertyEvent),
                ("pad", ctypes.c_long * 24)]


def main():
    args = sys.argv[1:]
    pieces = []
    held = None
    if args[:1] == ["--held"]:
        held = args[1].encode()
        args = args[2:] + ["UTF8_STRING"]
    elif args[:1] == ["--slowly"]:
        text, count = args[1].encode(), int(args[2])
        size = -(-len(text) // count)
        pieces = [text[i:i + size] for i in range(0, len(text), size)]
        args = args[3:] + ["UTF8_STRING"]
    offered = [name.encode() for name in args]
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
        [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                     ctypes.c_ulong]
    x.XGetSelectionOwner.restype = ctypes.c_ulong
    x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                  ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_void_p,
                                  ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(XEvent)]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("selection_owner.py: cannot open the display")
    window = x.XCreateSimpleWindow(display, x.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
    primary = x.XInternAtom(display, b"PRIMARY", 0)
    targets = x.XInternAtom(display, b"TARGETS", 0)
    x.XSetSelectionOwner(display, primary, window, CurrentTime)
    if x.XGetSelectionOwner(display, primary) != window:
        sys.exit("selection_owner.py: could not own the primary selection")
    answer = (ctypes.c_ulong * (len(offered) + 1))(
        targets, *[x.XInternAtom(display, name, 0) for name in offered])
    utf8 = x.XInternAtom(display, b"UTF8_STRING", 0)
    incr = x.XInternAtom(display, b"INCR", 0)
    say("owner")
    if not offered:
        while True:
            signal.pause()
    if held is not None:
        serve_held(x, display, window, targets, answer, utf8, incr, held)
        return
    # The transfer under way: (requestor, property, pieces left, the last was empty).
    sending = None
    event = XEvent()

    while True:
        x.XNextEvent(display, ctypes.byref(event))
        if event.type == PropertyNotify and sending:
            changed = event.xproperty
            requestor, prop, left = sending
            if (changed.window, changed.atom, changed.state) != (requestor, prop, PropertyDelete):
                continue
            piece = left[0] if left else b""
            time.sleep(0.2)
            x.XChangeProperty(display, requestor, prop, utf8, 8, PropModeReplace, piece,
                              len(piece))
            x.XFlush(display)
            sending = (requestor, prop, left[1:]) if piece else None
            continue
        if event.type != SelectionRequest:
            continue
        request = event.xselectionrequest
        prop = request.property or request.target
        if request.target == targets:
            x.XChangeProperty(display, request.requestor, prop, XA_ATOM, 32, PropModeReplace,
                              answer, len(answer))
            reply(x, display, request, prop)
        elif request.target == utf8 and pieces and not sending:
            x.XSelectInput(display, request.requestor, PropertyChangeMask)
            total = (ctypes.c_ulong * 1)(sum(len(p) for p in pieces))
            x.XChangeProperty(display, request.requestor, prop, incr, 32, PropModeReplace, total,
                              1)
            sending = (request.requestor, prop, pieces)
            reply(x, display, request, prop)


def reply(x, display, request, prop):
    notice = XEvent()
    notice.xselection.type = SelectionNotify
    notice.xselection.requestor = request.requestor
    notice.xselection.selection = request.selection
    notice.xselection.target = request.target
    notice.xselection.property = prop
    notice.xselection.time = request.time
    x.XSendEvent(display, request.requestor, 0, NoEventMask, ctypes.byref(notice))
    x.XFlush(display)


def serve_held(x, display, window, targets, answer, utf8, incr, text):
    """The --held owner: see the module's text."""
    # The answers let go on so far, and the answers begun.
    releases = []
    signal.signal(signal.SIGUSR1, lambda *_: releases.append(1))
    answers = 0
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XConnectionNumber.argtypes = [ctypes.c_void_p]
    connection = x.XConnectionNumber(display)
    # The transfer under way: requestor and property; what is left to send; when the next piece
    # is due once the requestor has taken the last (None: it has not yet).
    sending = None
    left = b""
    due = None
    count = 0
    event = XEvent()
    while True:
        released = len(releases) >= answers
        # The last character waits for the release.
        if sending and due is not None and (released or
                                            (len(left) > 1 and time.monotonic() >= due)):
            piece = left if released else left[:1]
            requestor, prop = sending
            x.XChangeProperty(display, requestor, prop, utf8, 8, PropModeReplace, piece,
                              len(piece))
            x.XFlush(display)
            count += 1
            say("sent %d" % count)
            left = left[len(piece):]
            due = None
            if not piece:
                sending = None
        wait = 0.05
        if due is not None and len(left) > 1:
            wait = max(0.0, min(wait, due - time.monotonic()))
        if not x.XPending(display):
            select.select([connection], [], [], wait)
        while x.XPending(display):
            x.XNextEvent(display, ctypes.byref(event))
            if event.type == PropertyNotify and sending:
                changed = event.xproperty
                if (changed.window, changed.atom, changed.state) == (*sending, PropertyDelete):
                    say("taken %d" % count)
                    due = time.monotonic() + 0.5
                continue
            if event.type != SelectionRequest:
                continue
            request = event.xselectionrequest
            prop = request.property or request.target
            if request.target == targets:
                x.XChangeProperty(display, request.requestor, prop, XA_ATOM, 32,
                                  PropModeReplace, answer, len(answer))
                reply(x, display, request, prop)
            elif request.target == utf8 and not sending:
                x.XSelectInput(display, request.requestor, PropertyChangeMask)
                total = (ctypes.c_ulong * 1)(len(text))
                x.XChangeProperty(display, request.requestor, prop, incr, 32, PropModeReplace,
                                  total, 1)
                sending = (request.requestor, prop)
                left = text
                answers += 1
                reply(x, display, request, prop)
                say("asked")


if __name__ == "__main__":
    main()
