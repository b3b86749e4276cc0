// What a program's window does as seen from the X server, for window_resize.py: how long the
// program's main loop goes without answering, and how soon the window's pixels are right again
// after a window laid over it is taken away.
//
//   window_probe
//
// Commands on standard input, one a line; each is answered with one line:
//   ping WINDOW     from now on asks the program of WINDOW (a top-level window that takes the
//                   standard _NET_WM_PING) again and again whether it is there, one question at a
//                   time, a millisecond after the last answer; answers "ping" ("ping none", and
//                   asks nothing, when the window does not say it takes the question)
//   pings           answers "pings N LONGEST_MS": the questions answered since the last "pings"
//                   (or "ping") and the longest any waited for its answer, the one still open
//                   included; questions stop
//   snap            takes the reference: ROWS rows of the screen, evenly spread; answers "snap"
//   cover           lays a window of its own (a colour no program shows) over the whole screen
//                   and waits until the rows show it; answers "cover"
//   uncover         takes the cover away and makes a round trip at once: answers
//                   "uncover ANSWER_MS RIGHT_MS", the time from the request to the server's
//                   answer, and to the rows all being as the reference has them again (no pixel
//                   of the cover's left, and every row but at most one, where a caret may blink,
//                   equal to the reference; -1 when not within 20 s)
// Times are read on the monotonic clock. Ends at the end of input.
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 48;
constexpr unsigned long kCoverPixel = 0x5a1e7b;  // a dull purple
constexpr double kRightLimitMs = 20000;

double now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct screen_rows {
  Display *display;
  Window root;
  int width, height;
  std::vector<std::vector<uint32_t>> rows;

  int row_y(int i) const { return static_cast<int>((i + 0.5) * height / kRows); }

  // The rows as the screen holds them now. All the rows are asked for at once and the answers
  // read after: asked one at a time, each a round trip, a read of the rows took 6 to 12 ms at
  // 3840 x 2160, and a time read from the screen came late by up to that much.
  std::vector<std::vector<uint32_t>> read() const {
    xcb_connection_t *connection = XGetXCBConnection(display);
    std::vector<xcb_get_image_cookie_t> asked(kRows);
    for (int i = 0; i < kRows; i++)
      asked[i] = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_drawable_t>(root), 0,
                               static_cast<int16_t>(row_y(i)), static_cast<uint16_t>(width), 1, ~0u);
    std::vector<std::vector<uint32_t>> out(kRows);
    for (int i = 0; i < kRows; i++) {
      xcb_get_image_reply_t *reply = xcb_get_image_reply(connection, asked[i], nullptr);
      if (!reply) continue;
      // A 24-bit screen's pixels come as 32-bit words in the server's byte order, which on the
      // machines this runs on is the probe's.
      if (xcb_get_image_data_length(reply) >= width * 4) {
        out[i].resize(width);
        std::memcpy(out[i].data(), xcb_get_image_data(reply), size_t(width) * 4);
        for (uint32_t &p : out[i]) p &= 0xffffff;
      }
      std::free(reply);
    }
    return out;
  }
};

int cover_pixels(const std::vector<std::vector<uint32_t>> &now) {
  int n = 0;
  for (const auto &row : now)
    for (const uint32_t p : row) n += p == kCoverPixel;
  return n;
}

}  // namespace

int main() {
  Display *display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "window_probe: no display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  screen_rows rows{display, RootWindow(display, screen), DisplayWidth(display, screen),
                   DisplayHeight(display, screen), {}};
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  // The answers to the questions come to the root window.
  XSelectInput(display, rows.root, SubstructureNotifyMask);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  Window pinged = 0, cover = 0;
  long asked = 0, answered = 0;
  double asked_at = 0, answered_at = 0, longest = 0;
  bool open = false;
  std::string input;
  for (;;) {
    pollfd fds[2] = {{0, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
    XFlush(display);
    if (poll(fds, 2, 1) < 0) continue;
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == ClientMessage && event.xclient.message_type == protocols &&
          static_cast<Atom>(event.xclient.data.l[0]) == ping && open &&
          event.xclient.data.l[1] == asked) {
        answered_at = now_ms();
        if (answered_at - asked_at > longest) longest = answered_at - asked_at;
        answered++;
        open = false;
      }
    }
    if (pinged && !open && now_ms() - answered_at >= 1) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = pinged;
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(ping);
      event.xclient.data.l[1] = ++asked;
      event.xclient.data.l[2] = static_cast<long>(pinged);
      XSendEvent(display, pinged, False, NoEventMask, &event);
      XFlush(display);
      asked_at = now_ms();
      open = true;
    }
    if (!(fds[0].revents & (POLLIN | POLLHUP))) continue;
    char buffer[4096];
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n <= 0) break;
    input.append(buffer, size_t(n));
    size_t end;
    while ((end = input.find('\n')) != std::string::npos) {
      const std::string line = input.substr(0, end);
      input.erase(0, end + 1);
      if (line.rfind("ping ", 0) == 0) {
        pinged = std::strtoul(line.c_str() + 5, nullptr, 0);
        // Only a window that says it takes the question is asked (another may take any message
        // of the protocols for a request to close).
        Atom *taken = nullptr;
        int count = 0;
        bool takes = false;
        if (XGetWMProtocols(display, pinged, &taken, &count)) {
          for (int i = 0; i < count; i++) takes = takes || taken[i] == ping;
          XFree(taken);
        }
        if (!takes) pinged = 0;
        answered = 0;
        longest = 0;
        open = false;
        answered_at = 0;
        std::printf(pinged ? "ping\n" : "ping none\n");
      } else if (line == "pings") {
        if (open && now_ms() - asked_at > longest) longest = now_ms() - asked_at;
        std::printf("pings %ld %.1f\n", answered, longest);
        pinged = 0;
        open = false;
      } else if (line == "snap") {
        rows.rows = rows.read();
        std::printf("snap\n");
      } else if (line == "cover") {
        if (!cover) {
          XSetWindowAttributes attributes{};
          attributes.override_redirect = True;
          attributes.background_pixel = kCoverPixel;
          cover = XCreateWindow(display, rows.root, 0, 0, rows.width, rows.height, 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel, &attributes);
        }
        XMapRaised(display, cover);
        XSync(display, False);
        const double start = now_ms();
        while (cover_pixels(rows.read()) < kRows * rows.width && now_ms() - start < 20000)
          usleep(1000);
        std::printf("cover\n");
      } else if (line == "uncover") {
        const double start = now_ms();
        if (cover) XUnmapWindow(display, cover);
        XSync(display, False);
        const double answer = now_ms() - start;
        double right = -1;
        while (now_ms() - start < kRightLimitMs) {
          const auto now = rows.read();
          int differ = 0;
          for (int i = 0; i < kRows; i++) differ += now[i] != rows.rows[i];
          if (cover_pixels(now) == 0 && differ <= 1) {
            right = now_ms() - start;
            break;
          }
        }
        std::printf("uncover %.1f %.1f\n", answer, right);
      }
    }
  }
  XCloseDisplay(display);
  return 0;
}
