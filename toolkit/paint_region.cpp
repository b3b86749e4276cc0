/*
 * Obtains memory mapped by both this process and the X server, and gives it back.
 * vesk_share_paint_region empties its result, checks for the extension, then tries a memfd
 * descriptor where version and connection permit; otherwise, or after a refusal, it turns to a
 * System V segment, accepted once its random words have come back through a pixmap. Both routes
 * fill the same vesk_paint_region: nonzero bytes marks it as held, and from_descriptor selects the
 * matching unmap call at release. Failure text goes into why, where a second attempt's failure
 * overwrites the first's.
 */
#include "toolkit/paint_region.h"

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib-xcb.h>
#include <gdk/gdkx.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shm.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "foundation/library_notify.h"

namespace {

// Words of the proof that a System V segment the server attached is ours: random, so that no
// other program's memory holds them by chance.
constexpr int kProofWords = 64;

// Whether the connection runs through a socket of this machine's own, the only kind that
// carries a file descriptor.
int local_connection(Display *display) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  // A failing getsockname counts as not local, which leads to the System V route.
  return getsockname(ConnectionNumber(display), reinterpret_cast<sockaddr *>(&address), &length) == 0 &&
         address.ss_family == AF_UNIX;
}

// Whether the server takes a region as a file descriptor (MIT-SHM 1.2).
int takes_descriptor(Display *display) {
  int major = 0, minor = 0;
  Bool pixmaps = False;
  if (!XShmQueryVersion(display, &major, &minor, &pixmaps)) return 0;
  // Versions 1.2 and 2.0 pass, 1.1 does not. The version alone is not enough: a server reached
  // over TCP may report 1.2 as well.
  return (major > 1 || (major == 1 && minor >= 2)) && local_connection(display);
}

// On 0 the region is left untouched and the mapping is undone. The descriptor is closed here only
// until it is handed to the connection.
int share_descriptor(Display *display, size_t bytes, vesk_paint_region *region, char *why,
                     size_t why_size) {
  const int fd = memfd_create("quellmoor-paint", MFD_CLOEXEC);
  if (fd < 0) {
    snprintf(why, why_size, "no memory to share for painting: %s", strerror(errno));
    return 0;
  }
  void *address = MAP_FAILED;
  // A new memfd has no length, so it is sized before mapping. If ftruncate fails, address stays
  // MAP_FAILED and the one test below covers both calls, with errno from the one that failed.
  if (ftruncate(fd, static_cast<off_t>(bytes)) == 0)
    address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (address == MAP_FAILED) {
    snprintf(why, why_size, "no memory to share for painting: %s", strerror(errno));
    close(fd);
    return 0;
  }
  xcb_connection_t *connection = XGetXCBConnection(display);
  // Xlib and xcb share this connection, so the id comes from Xlib's allocator to keep it from
  // clashing with Xlib's own.
  const uint32_t name = static_cast<uint32_t>(XAllocID(display));
  // The connection takes the descriptor over and closes it once it is sent.
  const xcb_void_cookie_t attached = xcb_shm_attach_fd_checked(connection, name, fd, 1);
  // Waits for the server's verdict and takes the error here, so it does not reach Xlib's error
  // handler. Null means attached.
  xcb_generic_error_t *error = xcb_request_check(connection, attached);
  if (error) {
    char words[160];
    vesk_x_error_words(display, error->error_code, words, sizeof words);
    snprintf(why, why_size, "the X server refused shared memory: %s", words);
    free(error);
    munmap(address, bytes);
    return 0;
  }
  // Filled by hand so that Xlib's XShm calls, XShmDetach among them, can use a segment xcb
  // attached. There is no System V id, hence -1.
  region->segment.shmseg = name;
  region->segment.shmid = -1;
  region->segment.shmaddr = static_cast<char *>(address);
  region->segment.readOnly = True;
  region->bytes = bytes;
  region->from_descriptor = 1;
  return 1;
}

// getrandom may deliver fewer bytes than asked, so the loop continues from got. If it stops early,
// random_device rewrites all the words.
void random_words(uint32_t *words, int count) {
  size_t got = 0;
  while (got < count * sizeof *words) {
    const ssize_t n = getrandom(reinterpret_cast<char *>(words) + got, count * sizeof *words - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < count * sizeof *words) {
    std::random_device device;
    for (int i = 0; i < count; i++) words[i] = device();
  }
}

int share_segment(Display *display, GdkDisplay *gdk, size_t bytes, int depth,
                  vesk_paint_region *region, char *why, size_t why_size) {
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) {
    snprintf(why, why_size, "no shared memory for painting: %s", strerror(errno));
    return 0;
  }
  void *address = shmat(id, nullptr, 0);
  // Saved now because the shmctl below may change errno.
  const int reason = errno;
  // Marked for removal before anything waits: the segment goes with its last mapping, ours or
  // the server's, however and whenever this process ends.
  shmctl(id, IPC_RMID, nullptr);
  if (address == reinterpret_cast<void *>(-1)) {
    snprintf(why, why_size, "no shared memory for painting: %s", strerror(reason));
    return 0;
  }
  XShmSegmentInfo segment{};
  segment.shmid = id;
  segment.shmaddr = static_cast<char *>(address);
  segment.readOnly = True;
  uint32_t words[kProofWords];
  random_words(words, kProofWords);
  std::memcpy(address, words, sizeof words);

  gdk_x11_display_error_trap_push(gdk);
  // Linux still lets a segment marked for removal be attached while a mapping holds it, so ours
  // must stay in place until the server has answered.
  XShmAttach(display, &segment);
  const Pixmap pixmap = XCreatePixmap(display, DefaultRootWindow(display), kProofWords, 1, depth);
  const GC gc = XCreateGC(display, pixmap, 0, nullptr);
  XImage image{};
  XImage *back = nullptr;
  if (vesk_word_image(display, segment.shmaddr, kProofWords, 1, depth, &image)) {
    // XShmPutImage finds the shared segment through obdata.
    image.obdata = reinterpret_cast<char *>(&segment);
    XShmPutImage(display, pixmap, gc, &image, 0, 0, 0, 0, kProofWords, 1, False);
    back = XGetImage(display, pixmap, 0, 0, kProofWords, 1, AllPlanes, ZPixmap);
  }
  XFreeGC(display, gc);
  XFreePixmap(display, pixmap);
  // Popping the trap waits for the server, so error covers every request since the push, including
  // the attach.
  const int error = gdk_x11_display_error_trap_pop(gdk);
  int ours = back != nullptr && !error;
  // Only the low 24 bits are compared, as depth 24 does not keep the top byte: 0xab123456 sent and
  // 0x00123456 read back both give 0x123456.
  for (int i = 0; ours && i < kProofWords; i++)
    ours = (XGetPixel(back, i, 0) & 0xffffff) == (words[i] & 0xffffff);
  if (back) XDestroyImage(back);
  if (!ours) {
    // If the attach was refused, this detach fails too, so its error is ignored.
    gdk_x11_display_error_trap_push(gdk);
    XShmDetach(display, &segment);
    gdk_x11_display_error_trap_pop_ignored(gdk);
    shmdt(address);
    if (error) {
      char words_of_error[160];
      vesk_x_error_words(display, error, words_of_error, sizeof words_of_error);
      snprintf(why, why_size, "the X server refused shared memory: %s", words_of_error);
    } else {
      snprintf(why, why_size,
               "the X server attached memory that is not this client's under its segment's "
               "number (the two are in different IPC namespaces)");
    }
    return 0;
  }
  region->segment = segment;
  region->bytes = bytes;
  region->from_descriptor = 0;
  return 1;
}

}  // namespace

int vesk_share_paint_region(Display *display, GdkDisplay *gdk, size_t bytes, int depth,
                            vesk_paint_region *region, char *why, size_t why_size) {
  *region = vesk_paint_region{};
  // The extension's opcode is asked of the server for both libraries at once.
  xcb_prefetch_extension_data(XGetXCBConnection(display), &xcb_shm_id);
  if (!XShmQueryExtension(display)) {
    snprintf(why, why_size, "the X server offers no shared memory");
    return 0;
  }
  if (takes_descriptor(display)) {
    if (share_descriptor(display, bytes, region, why, why_size)) return 1;
    // One warning at most per process; later refusals fall back silently.
    static int said = 0;
    if (!said && debug_level > 0)
      debug_printf("Warning in vesk_row_painter - %s; trying a System V segment.\n", why);
    said = 1;
  }
  return share_segment(display, gdk, bytes, depth, region, why, why_size);
}

// An empty region is a no-op, so releasing twice is harmless. With a null display only this
// process's mapping is undone.
void vesk_release_paint_region(Display *display, vesk_paint_region *region) {
  if (!region->bytes) return;
  if (display) XShmDetach(display, &region->segment);
  if (region->from_descriptor)
    munmap(region->segment.shmaddr, region->bytes);
  else
    shmdt(region->segment.shmaddr);
  *region = vesk_paint_region{};
}

int vesk_word_image(Display *display, char *data, int width, int height, int depth, XImage *image) {
  *image = XImage{};
  image->width = width;
  image->height = height;
  image->format = ZPixmap;
  image->data = data;
  image->byte_order = ImageByteOrder(display);
  image->bitmap_unit = 32;
  image->bitmap_bit_order = ImageByteOrder(display);
  image->bitmap_pad = 32;
  image->depth = depth;
  // Rows carry no padding: the 64 proof words make one row of 256 bytes.
  image->bytes_per_line = width * 4;
  image->bits_per_pixel = 32;
  image->red_mask = 0xff0000;
  image->green_mask = 0xff00;
  image->blue_mask = 0xff;
  // XInitImage checks the fields and installs the image's access functions, so it comes after they
  // are all set.
  return XInitImage(image) != 0;
}

void vesk_x_error_words(Display *display, int code, char *text, size_t size) {
  // With no room, not even the terminator may be written.
  if (!size) return;
  text[0] = '\0';
  XGetErrorText(display, code, text, static_cast<int>(size));
  // An error no library knows: the X library gives its number alone.
  if (!text[0] || (text[0] >= '0' && text[0] <= '9'))
    snprintf(text, size, "an X error unknown to the X library (code %d)", code);
}
#endif
