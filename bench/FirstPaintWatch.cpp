// deps: X11::X11
// Starts a viewer on the X display and watches a screen rectangle until the page's text shows
// in it: at least a given number of dark pixels. The same watcher judges every viewer, so the
// figures compare whole programs as a user sees them (start-up, opening, layout, painting).
// Prints "first page painted: N ms (D dark pixels), peak K KiB" (time since the viewer was
// started, its peak memory so far) on stdout and ends the viewer; exits 1 when nothing showed
// within the given seconds. With --then, a bash command runs once the page shows, while the
// viewer still runs (its process id in FV_VIEWER_PID), so that a case can type into the window
// and read the viewer's memory afterwards; its output follows, its failure is the watcher's.
// Usage: FirstPaintWatch [--then <command>] <x> <y> <w> <h> <min-dark-pixels> <max-seconds> --
//        <program> [args...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

int64_t NowMs()
{
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Pixels of the rectangle darker than mid-grey; -1 when it cannot be read.
long DarkPixels(Display* ADisplay, int AX, int AY, int AW, int AH)
{
  XImage* image = XGetImage(ADisplay, DefaultRootWindow(ADisplay), AX, AY, unsigned(AW), unsigned(AH), AllPlanes,
                            ZPixmap);
  if (!image) return -1;
  long dark = 0;
  for (int y = 0; y < AH; ++y)
    for (int x = 0; x < AW; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (r * 299 + g * 587 + b * 114 < 100 * 1000) ++dark;
    }
  XDestroyImage(image);
  return dark;
}

// The viewer's peak resident memory so far (VmHWM), 0 when unknown.
long PeakKib(pid_t APid)
{
  char name[64];
  std::snprintf(name, sizeof name, "/proc/%d/status", int(APid));
  FILE* f = std::fopen(name, "r");
  if (!f) return 0;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %ld", &kib) == 1) break;
  std::fclose(f);
  return kib;
}

// Any X error (the root image while a window maps, say) only skips that look.
int IgnoreXError(Display*, XErrorEvent*)
{
  return 0;
}

// Runs the bash command AThen (bash, so that functions a case exports reach it) with the viewer's
// process id in FV_VIEWER_PID; true when it succeeded.
bool RunThen(const char* AThen, pid_t AViewer)
{
  std::fflush(stdout);
  const pid_t helper = fork();
  if (helper == 0) {
    setenv("FV_VIEWER_PID", std::to_string(AViewer).c_str(), 1);
    execlp("bash", "bash", "-c", AThen, static_cast<char*>(nullptr));
    _exit(127);
  }
  if (helper < 0) return false;
  int status = 0;
  if (waitpid(helper, &status, 0) != helper) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
  const char* then = nullptr;
  if (argc > 2 && std::strcmp(argv[1], "--then") == 0) {
    then = argv[2];
    argc -= 2;
    argv += 2;
  }
  if (argc < 9 || std::strcmp(argv[7], "--") != 0) {
    std::fprintf(stderr,
                 "usage: FirstPaintWatch [--then command] x y w h min-dark max-seconds -- program [args...]\n");
    return 2;
  }
  const int x = std::atoi(argv[1]), y = std::atoi(argv[2]), w = std::atoi(argv[3]), h = std::atoi(argv[4]);
  const long minDark = std::atol(argv[5]);
  const int64_t maxMs = int64_t(std::atol(argv[6])) * 1000;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  XSetErrorHandler(IgnoreXError);
  // A white desktop, so that only what the viewer draws is dark.
  const Window root = DefaultRootWindow(display);
  XSetWindowBackground(display, root, WhitePixel(display, DefaultScreen(display)));
  XClearWindow(display, root);
  XSync(display, False);
  // The rectangle must start empty, or an earlier window would count as the page.
  if (const long before = DarkPixels(display, x, y, w, h); before >= minDark) {
    std::fprintf(stderr, "rectangle not empty before the start (%ld dark pixels)\n", before);
    return 2;
  }
  const int64_t start = NowMs();
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    execvp(argv[8], argv + 8);
    _exit(127);
  }
  if (child < 0) return 2;
  int code = 1;
  long dark = 0;
  for (;;) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      std::fprintf(stderr, "viewer ended before painting (status %d)\n", status);
      return 1;
    }
    dark = DarkPixels(display, x, y, w, h);
    const int64_t elapsed = NowMs() - start;
    if (dark >= minDark) {
      std::printf("first page painted: %lld ms (%ld dark pixels), peak %ld KiB\n", static_cast<long long>(elapsed),
                  dark, PeakKib(child));
      code = 0;
      if (then && !RunThen(then, child)) code = 1;
      break;
    }
    if (elapsed > maxMs) {
      std::fprintf(stderr, "nothing painted in %lld ms (%ld dark pixels)\n", static_cast<long long>(elapsed), dark);
      break;
    }
    // A look costs a few milliseconds; polling faster would take the viewer's CPU.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(-child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  XCloseDisplay(display);
  return code;
}
