/* startup_probe TITLE COMMAND [ARGS...]
 *
 * Starts COMMAND and waits until a top-level X window titled TITLE is mapped; prints the time
 * from just before exec to that moment, the proportional set size (PSS) of the whole process
 * tree at that moment and the CPU time the tree has used until then (which a loaded machine
 * changes less than the wall time), as "ms=<float> pss_kib=<int> cpu_ms=<int>
 * processes=<int>", then ends the tree. Exits 1 when the window does not appear within 60
 * seconds. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}

static int titled(Display* display, Window window, const char* title) {
  char* name = NULL;
  int match = 0;
  if (XFetchName(display, window, &name) && name != NULL) {
    match = strcmp(name, title) == 0;
    XFree(name);
  }
  if (!match) {
    XTextProperty property;
    Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    if (XGetTextProperty(display, window, &property, net_wm_name) && property.value != NULL) {
      match = strcmp((const char*)property.value, title) == 0;
      XFree(property.value);
    }
  }
  return match;
}

/* The fields of /proc/PID/stat after the command's closing parenthesis (the command may hold
 * spaces and parentheses itself), read into `buffer`; NULL when the process is gone. */
static const char* stat_fields(pid_t pid, char* buffer, size_t size) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
  FILE* file = fopen(path, "r");
  if (file == NULL) return NULL;
  size_t got = fread(buffer, 1, size - 1, file);
  fclose(file);
  buffer[got] = '\0';
  const char* close_paren = strrchr(buffer, ')');
  return close_paren == NULL ? NULL : close_paren + 1;
}

static pid_t parent_of(pid_t pid) {
  char buffer[1024];
  const char* fields = stat_fields(pid, buffer, sizeof buffer);
  if (fields == NULL) return -1;
  char state = 0;
  int ppid = -1;
  if (sscanf(fields, " %c %d", &state, &ppid) != 2) return -1;
  return (pid_t)ppid;
}

/* User and system CPU time of the process (all its threads) so far. */
static long cpu_ms(pid_t pid) {
  char buffer[1024];
  const char* fields = stat_fields(pid, buffer, sizeof buffer);
  unsigned long user = 0;
  unsigned long system = 0;
  if (fields == NULL ||
      sscanf(fields, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2) {
    return 0;
  }
  return (long)((user + system) * 1000 / (unsigned long)sysconf(_SC_CLK_TCK));
}

static long pss_kib(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/smaps_rollup", (int)pid);
  FILE* file = fopen(path, "r");
  if (file == NULL) return 0;
  char line[256];
  long total = 0;
  while (fgets(line, sizeof line, file) != NULL) {
    long value = 0;
    if (sscanf(line, "Pss: %ld kB", &value) == 1) total += value;
  }
  fclose(file);
  return total;
}

/* Every descendant of root (root included), found by walking /proc until no new one appears. */
static int tree_of(pid_t root, pid_t* out, int capacity) {
  int count = 0;
  out[count++] = root;
  int grew = 1;
  while (grew) {
    grew = 0;
    DIR* proc = opendir("/proc");
    if (proc == NULL) break;
    struct dirent* entry;
    while ((entry = readdir(proc)) != NULL) {
      char* end = NULL;
      long pid = strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0') continue;
      int known = 0;
      for (int i = 0; i < count; ++i) known |= out[i] == (pid_t)pid;
      if (known) continue;
      pid_t parent = parent_of((pid_t)pid);
      for (int i = 0; i < count && count < capacity; ++i) {
        if (out[i] == parent) {
          out[count++] = (pid_t)pid;
          grew = 1;
          break;
        }
      }
    }
    closedir(proc);
  }
  return count;
}

/* A window can go between its MapNotify and the probe's look at its name; Xlib's default
 * handler would end the probe for that. */
static int ignore_error(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s TITLE COMMAND [ARGS...]\n", argv[0]);
    return 2;
  }
  const char* title = argv[1];
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "no X display\n");
    return 2;
  }
  XSetErrorHandler(ignore_error);
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  const double start = now_ms();
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    /* The program's own output is not the probe's. */
    int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
    }
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  setpgid(child, child);

  const int fd = ConnectionNumber(display);
  double mapped = -1;
  while (mapped < 0 && now_ms() - start < 60000) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && titled(display, event.xmap.window, title)) {
        mapped = now_ms();
        break;
      }
    }
    if (mapped >= 0) break;
    struct pollfd entry = {fd, POLLIN, 0};
    poll(&entry, 1, 100);
    if (waitpid(child, NULL, WNOHANG) == child) break;
  }
  if (mapped < 0) {
    fprintf(stderr, "the window \"%s\" did not appear\n", title);
    kill(-child, SIGKILL);
    return 1;
  }

  pid_t tree[256];
  const int count = tree_of(child, tree, 256);
  long total = 0;
  long cpu = 0;
  for (int i = 0; i < count; ++i) {
    total += pss_kib(tree[i]);
    cpu += cpu_ms(tree[i]);
  }
  printf("ms=%.1f pss_kib=%ld cpu_ms=%ld processes=%d\n", mapped - start, total, cpu, count);
  fflush(stdout);

  for (int i = count - 1; i >= 0; --i) kill(tree[i], SIGTERM);
  kill(-child, SIGTERM);
  usleep(300000);
  for (int i = count - 1; i >= 0; --i) kill(tree[i], SIGKILL);
  kill(-child, SIGKILL);
  waitpid(child, NULL, 0);
  XCloseDisplay(display);
  return 0;
}
