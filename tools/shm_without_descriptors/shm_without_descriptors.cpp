// Stands for an X server whose shared memory extension is older than version 1.2 and so takes
// no file descriptors (the server's own is newer, and no server option turns that off): loaded
// into a program with LD_PRELOAD, it answers XShmQueryVersion with 1.1 where the server offers
// more, and leaves everything else to the X libraries. A program test runs the client so, to
// see it share a System V segment through the server's local socket.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>

extern "C" Bool XShmQueryVersion(Display *display, int *major, int *minor, Bool *pixmaps) {
  using query = Bool (*)(Display *, int *, int *, Bool *);
  static const query real = reinterpret_cast<query>(dlsym(RTLD_NEXT, "XShmQueryVersion"));
  if (!real || !real(display, major, minor, pixmaps)) return False;
  if (*major > 1 || (*major == 1 && *minor > 1)) {
    *major = 1;
    *minor = 1;
  }
  return True;
}
