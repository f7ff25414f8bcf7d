/* Tells when a page's content first reaches the screen of an X server: the
 * first moment a pixel of the marker colour is on the root window, found by
 * reading back only what the server reports as damaged (so it costs the
 * server nothing while nothing draws). Without a compositing manager every
 * window draws into the screen itself, so damage on the root window covers
 * every window on it.
 *   frame_watch RRGGBB TIMEOUT_SECONDS
 * Prints "ready" once it watches, then "drawn <seconds>" at the first damage
 * and "marker <seconds>" at the damage that brought the marker, both on the
 * monotonic clock; exits 0 on the marker, 1 at the time-out, 2 on a fault. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

/* Whether the box of the screen holds the marker colour. The image is the
 * screen's size; it is shrunk to the box for the read, since the server
 * writes a read of that size packed from the start of the segment. */
static int box_has_marker(Display* x, Window root, XImage* image, int width, int height, XRectangle box,
                          unsigned long marker) {
  if (box.x >= width || box.y >= height) return 0;
  if (box.x + box.width > width) box.width = width - box.x;
  if (box.y + box.height > height) box.height = height - box.y;
  image->width = box.width;
  image->height = box.height;
  image->bytes_per_line = box.width * (image->bits_per_pixel / 8);
  int found = 0;
  if (XShmGetImage(x, root, image, box.x, box.y, AllPlanes)) {
    for (int row = 0; row < box.height && !found; row++)
      for (int col = 0; col < box.width; col++)
        if ((XGetPixel(image, col, row) & 0xffffff) == marker) {
          found = 1;
          break;
        }
  }
  image->width = width;
  image->height = height;
  image->bytes_per_line = width * (image->bits_per_pixel / 8);
  return found;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s RRGGBB TIMEOUT_SECONDS\n", argv[0]);
    return 2;
  }
  const unsigned long marker = strtoul(argv[1], NULL, 16);
  const double deadline = now() + atof(argv[2]);
  Display* x = XOpenDisplay(NULL);
  int damage_event, damage_error, fixes_event, fixes_error;
  if (!x || !XShmQueryExtension(x) || !XDamageQueryExtension(x, &damage_event, &damage_error) ||
      !XFixesQueryExtension(x, &fixes_event, &fixes_error)) {
    fprintf(stderr, "frame_watch: no display with the shared-memory, damage and fixes extensions\n");
    return 2;
  }
  Window root = DefaultRootWindow(x);
  const int screen = DefaultScreen(x);
  const int width = DisplayWidth(x, screen), height = DisplayHeight(x, screen);
  XShmSegmentInfo segment = {0};
  XImage* image = XShmCreateImage(x, DefaultVisual(x, screen), DefaultDepth(x, screen), ZPixmap, NULL, &segment,
                                  width, height);
  if (!image || image->bits_per_pixel != 32) {
    fprintf(stderr, "frame_watch: needs a 24-bit screen held in 32-bit pixels\n");
    return 2;
  }
  segment.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * height, IPC_CREAT | 0600);
  segment.shmaddr = image->data = shmat(segment.shmid, NULL, 0);
  segment.readOnly = False;
  /* Marked for removal at once: it goes when both sides have let go. */
  if (segment.shmaddr == (void*)-1 || !XShmAttach(x, &segment)) return 2;
  XSync(x, False);
  shmctl(segment.shmid, IPC_RMID, NULL);

  Damage damage = XDamageCreate(x, root, XDamageReportNonEmpty);
  XserverRegion parts = XFixesCreateRegion(x, NULL, 0);
  /* A new damage object starts with the whole screen damaged: that is no drawing. */
  XSync(x, False);
  XDamageSubtract(x, damage, None, None);
  XSync(x, False);
  while (XPending(x)) {
    XEvent stale;
    XNextEvent(x, &stale);
  }
  printf("ready\n");
  fflush(stdout);

  int drawn = 0;
  struct pollfd connection = {.fd = ConnectionNumber(x), .events = POLLIN};
  for (;;) {
    if (!XPending(x)) {
      const double left = deadline - now();
      if (left <= 0) return 1;
      poll(&connection, 1, (int)(left * 1000) + 1);
      continue;
    }
    XEvent event;
    XNextEvent(x, &event);
    if (event.type != damage_event + XDamageNotify) continue;
    const double seen = now();
    if (!drawn) {
      printf("drawn %.6f\n", seen);
      fflush(stdout);
      drawn = 1;
    }
    XDamageSubtract(x, damage, None, parts);
    int count = 0;
    XRectangle* boxes = XFixesFetchRegion(x, parts, &count);
    int found = 0;
    for (int i = 0; i < count && !found; i++) found = box_has_marker(x, root, image, width, height, boxes[i], marker);
    if (boxes) XFree(boxes);
    if (found) {
      printf("marker %.6f\n", seen);
      fflush(stdout);
      return 0;
    }
  }
}
