/* startup-probe RRGGBB[,RRGGBB] CX CY TIMEOUT_MS [INTERVAL_MS]: watches the X screen (DISPLAY) through shared
   memory every INTERVAL_MS (default 20) until four points of a window centred at CX, CY (the blank corners
   of a 384 x 261 client area) all show one of the colours (a light and a dark background), then prints the
   system clock at that grab in nanoseconds (0 on a timeout). Run beside the program measured, never as its
   parent: a grabber that polls every few milliseconds, or forks the program itself, slows the very start it
   measures. Build: gcc -O2 -o startup-probe probe.c -lX11 -lXext */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

static long long clock_ns(clockid_t c) {
  struct timespec t;
  clock_gettime(c, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: startup-probe RRGGBB CX CY TIMEOUT_MS [INTERVAL_MS]\n");
    return 2;
  }
  char* rest = NULL;
  const unsigned long want = strtoul(argv[1], &rest, 16);
  const unsigned long other = *rest == ',' ? strtoul(rest + 1, NULL, 16) : want;
  const int cx = atoi(argv[2]), cy = atoi(argv[3]);
  const long long timeout = atoll(argv[4]) * 1000000LL;
  const int interval = argc > 5 ? atoi(argv[5]) : 20;
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "startup-probe: no X display\n");
    return 1;
  }
  Window root = DefaultRootWindow(d);
  XWindowAttributes a;
  XGetWindowAttributes(d, root, &a);
  XShmSegmentInfo si;
  XImage* im =
      XShmCreateImage(d, DefaultVisual(d, 0), DefaultDepth(d, 0), ZPixmap, NULL, &si, a.width, a.height);
  si.shmid = shmget(IPC_PRIVATE, (size_t)im->bytes_per_line * im->height, IPC_CREAT | 0600);
  si.shmaddr = im->data = shmat(si.shmid, 0, 0);
  si.readOnly = False;
  XShmAttach(d, &si);
  shmctl(si.shmid, IPC_RMID, 0);
  const int points[4][2] = {
      {cx - 170, cy - 30}, {cx + 170, cy - 30}, {cx - 170, cy + 110}, {cx + 170, cy + 110}};
  for (int i = 0; i < 4; i++)
    if (points[i][0] < 0 || points[i][1] < 0 || points[i][0] >= a.width || points[i][1] >= a.height) {
      fprintf(stderr, "startup-probe: %d, %d is off the screen\n", points[i][0], points[i][1]);
      return 2;
    }
  const long long start = clock_ns(CLOCK_MONOTONIC);
  while (clock_ns(CLOCK_MONOTONIC) - start < timeout) {
    if (!XShmGetImage(d, root, im, 0, 0, AllPlanes)) break;
    const long long seen = clock_ns(CLOCK_REALTIME);
    int match = 0, matchOther = 0;
    for (int i = 0; i < 4; i++) {
      const unsigned long pixel = XGetPixel(im, points[i][0], points[i][1]) & 0xFFFFFF;
      match += pixel == want;
      matchOther += pixel == other;
    }
    if (match == 4 || matchOther == 4) {
      printf("%lld\n", seen);
      return 0;
    }
    usleep((useconds_t)interval * 1000);
  }
  printf("0\n");
  return 1;
}
