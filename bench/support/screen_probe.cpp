// What reaches the screen, for the latency bench (client_session.py): reads a rectangle of the
// root window about once a millisecond and says each time its pixels change, with whether it then
// holds a yellow pixel (a typed line's echo: the client's bright yellow ">") and a magenta one
// (the server's answer: a line of magenta); and presses keys on the player's behalf,
// saying when each went to the X server, so that both ends are read on the same clock.
//
//   screen_probe X Y W H
//
// Commands on standard input, one a line:
//   key KEYSYM      presses and releases the key; answers "key T"
//   type TEXT       presses and releases the key of each character (small letters, digits, '/')
//   rect X Y W H    reads that rectangle from now on
//   find            looks over the whole screen once; answers "found X0 Y0 X1 Y1" (the
//                   bounding box of the magenta pixels, or -1 -1 -1 -1)
// Standard output: "frame T YELLOW MAGENTA" at each change of the rectangle (T in nanoseconds of
// the monotonic clock, the clock Python's time.monotonic_ns reads). Ends at the end of input.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

long long now_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// The glyphs' edges are blended with the background: the colours are told by their hue.
bool yellow(unsigned long p) {
  const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
  return r > 0x80 && g > 0x80 && b < 0x60 && (r > g ? r - g : g - r) < 0x40;
}

bool magenta(unsigned long p) {
  const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
  return r > 0x60 && b > 0x70 && g < 0x30;
}

void press(Display *display, KeySym sym) {
  const KeyCode code = XKeysymToKeycode(display, sym);
  if (!code) return;
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: screen_probe X Y W H\n");
    return 2;
  }
  int x = std::atoi(argv[1]), y = std::atoi(argv[2]), w = std::atoi(argv[3]), h = std::atoi(argv[4]);
  Display *display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "screen_probe: no display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  const int screen_w = DisplayWidth(display, DefaultScreen(display));
  const int screen_h = DisplayHeight(display, DefaultScreen(display));
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  uint64_t last_hash = 0;
  std::string input;
  for (;;) {
    pollfd in{0, POLLIN, 0};
    if (poll(&in, 1, 1) > 0) {
      char buffer[4096];
      const ssize_t n = read(0, buffer, sizeof buffer);
      if (n <= 0) break;
      input.append(buffer, size_t(n));
      size_t end;
      while ((end = input.find('\n')) != std::string::npos) {
        const std::string line = input.substr(0, end);
        input.erase(0, end + 1);
        if (line.rfind("key ", 0) == 0) {
          const KeySym sym = XStringToKeysym(line.c_str() + 4);
          const long long t = now_ns();
          press(display, sym);
          XFlush(display);
          std::printf("key %lld\n", t);
        } else if (line.rfind("type ", 0) == 0) {
          for (const char c : line.substr(5))
            press(display, c == '/' ? XK_slash : XStringToKeysym(std::string(1, c).c_str()));
          XFlush(display);
        } else if (line == "find") {
          int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
          for (int by = 0; by < screen_h; by += 256) {
            const int bh = by + 256 > screen_h ? screen_h - by : 256;
            XImage *image = XGetImage(display, root, 0, by, screen_w, bh, AllPlanes, ZPixmap);
            if (!image) continue;
            for (int j = 0; j < bh; j++)
              for (int i = 0; i < screen_w; i++)
                if (magenta(XGetPixel(image, i, j))) {
                  if (x0 < 0 || i < x0) x0 = i;
                  if (y0 < 0) y0 = by + j;
                  if (i > x1) x1 = i;
                  y1 = by + j;
                }
            XDestroyImage(image);
          }
          std::printf("found %d %d %d %d\n", x0, y0, x1, y1);
        } else if (line.rfind("rect ", 0) == 0) {
          std::sscanf(line.c_str() + 5, "%d %d %d %d", &x, &y, &w, &h);
          last_hash = 0;
        }
      }
    }
    XImage *image = XGetImage(display, root, x, y, w, h, AllPlanes, ZPixmap);
    const long long t = now_ns();
    if (!image) continue;
    uint64_t hash = 1469598103934665603ULL;
    int has_yellow = 0, has_magenta = 0;
    for (int j = 0; j < h; j++) {
      const uint32_t *row = reinterpret_cast<const uint32_t *>(image->data + j * image->bytes_per_line);
      for (int i = 0; i < w; i++) {
        const uint32_t p = row[i] & 0xffffff;
        hash = (hash ^ p) * 1099511628211ULL;
        if (!has_yellow && yellow(p)) has_yellow = 1;
        if (!has_magenta && magenta(p)) has_magenta = 1;
      }
    }
    XDestroyImage(image);
    if (hash != last_hash) {
      last_hash = hash;
      std::printf("frame %lld %d %d\n", t, has_yellow, has_magenta);
    }
  }
  XCloseDisplay(display);
  return 0;
}
