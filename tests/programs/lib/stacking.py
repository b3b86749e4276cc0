#!/usr/bin/env python3
"""Whether one window shows above another: stacking.py WINDOW OTHER exits 0 when the top-level
window WINDOW (or the frame a window manager put around it) lies above OTHER's in the root
window's stacking order, 1 when below, and 2 when either is not found. stacking.py --at X Y
WINDOW exits 0 when WINDOW is the top-level window that shows at the point (X, Y) of the screen,
1 when another one does or none. Uses the display in DISPLAY."""
import ctypes
import sys


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("c_class", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


IS_VIEWABLE = 2


def main():
    at = sys.argv[1] == "--at"
    if at:
        px, py, window = (int(a, 0) for a in sys.argv[2:5])
    else:
        window, other = (int(a, 0) for a in sys.argv[1:3])
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                             ctypes.POINTER(ctypes.c_ulong),
                             ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                             ctypes.POINTER(ctypes.c_uint)]
    x.XFree.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("stacking.py: cannot open the display")
    root = x.XDefaultRootWindow(display)

    def query(w):
        r, p = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not x.XQueryTree(display, w, ctypes.byref(r), ctypes.byref(p), ctypes.byref(children),
                            ctypes.byref(count)):
            return None, []
        listed = [children[i] for i in range(count.value)]
        if children:
            x.XFree(children)
        return p.value, listed

    def on_root(w):
        # The root window's child that holds w: w itself, or the frame around it.
        while True:
            parent, _ = query(w)
            if parent is None or parent == 0:
                return None
            if parent == root:
                return w
            w = parent

    _, order = query(root)  # bottom to top
    if at:
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                           ctypes.POINTER(XWindowAttributes)]
        for w in reversed(order):
            a = XWindowAttributes()
            if not x.XGetWindowAttributes(display, w, ctypes.byref(a)):
                continue
            if a.map_state == IS_VIEWABLE and a.x <= px < a.x + a.width and a.y <= py < a.y + a.height:
                sys.exit(0 if w == on_root(window) else 1)
        sys.exit(1)
    a, b = on_root(window), on_root(other)
    if a is None or b is None or a not in order or b not in order:
        sys.exit(2)
    sys.exit(0 if order.index(a) > order.index(b) else 1)


if __name__ == "__main__":
    main()
