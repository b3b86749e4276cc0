#!/usr/bin/env python3
"""Sets the X server's keyboard focus as a desktop without a window manager may leave it:
keyboard_focus.py pointer-root makes the keyboard follow the pointer (keys go to whatever window
the pointer is over). Uses the display in DISPLAY."""
import ctypes
import sys

POINTER_ROOT = 1
REVERT_TO_POINTER_ROOT = 1
CURRENT_TIME = 0


def main():
    if sys.argv[1:] != ["pointer-root"]:
        sys.exit("usage: keyboard_focus.py pointer-root")
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("keyboard_focus.py: cannot open the display")
    x.XSetInputFocus(display, POINTER_ROOT, REVERT_TO_POINTER_ROOT, CURRENT_TIME)
    x.XSync(display, 0)
    x.XCloseDisplay(display)


if __name__ == "__main__":
    main()
