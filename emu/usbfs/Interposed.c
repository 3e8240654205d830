/* The program's own open and ioctl, found by libusb before the C library's and umockdev's preload.
 *
 * open: the emulated unit may refuse its device node with EACCES, as the kernel does for a user
 * without the udev rule. libusb opens the node with open() (or its fortified form).
 *
 * ioctl: the unit answers the usbdevfs calls on its nodes in the calling thread, as the kernel
 * does, instead of a round trip to umockdev's worker thread for each one.
 *
 * Every other call is handed on to the next definition. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/types.h>

volatile int ostrelUsbfsRefuseOpen = 0;

/* UsbfsUnit.cpp: nonzero when `fd` is one of the unit's nodes; the call's result is then in
 * *result and its error in errno. */
int ostrelUsbfsAnswer(int fd, unsigned long request, void* arg, int* result);

static const char kUsbNodes[] = "/dev/bus/usb/";

static int refused(const char* path) {
  if (!__atomic_load_n(&ostrelUsbfsRefuseOpen, __ATOMIC_ACQUIRE) || path == NULL) return 0;
  if (strncmp(path, kUsbNodes, sizeof kUsbNodes - 1) != 0) return 0;
  errno = EACCES;
  return 1;
}

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*Open2Fn)(const char*, int);

/* The C library's (or the preload's) function of that name, looked up once. */
static void* next(const char* name, void** real) {
  void* fn = __atomic_load_n(real, __ATOMIC_ACQUIRE);
  if (!fn) {
    fn = dlsym(RTLD_NEXT, name);
    __atomic_store_n(real, fn, __ATOMIC_RELEASE);
  }
  return fn;
}

static mode_t modeOf(int flags, va_list args) {
  return (flags & (0100 /* O_CREAT */ | 020200000 /* O_TMPFILE */)) ? va_arg(args, mode_t) : 0;
}

static int openNext(const char* name, void** real, const char* path, int flags, mode_t mode) {
  if (refused(path)) return -1;
  return ((OpenFn)next(name, real))(path, flags, mode);
}

static int open2Next(const char* name, void** real, const char* path, int flags) {
  if (refused(path)) return -1;
  return ((Open2Fn)next(name, real))(path, flags);
}

/* open and open64 (and their fortified forms) differ only in the name of the next definition. */
#define OSTREL_OPEN(name)                                \
  int name(const char* path, int flags, ...) {           \
    static void* real;                                   \
    va_list args;                                        \
    va_start(args, flags);                               \
    const mode_t mode = modeOf(flags, args);             \
    va_end(args);                                        \
    return openNext(#name, &real, path, flags, mode);    \
  }
#define OSTREL_OPEN_2(name)                              \
  int name(const char* path, int flags) {                \
    static void* real;                                   \
    return open2Next(#name, &real, path, flags);         \
  }

OSTREL_OPEN(open)
OSTREL_OPEN(open64)
OSTREL_OPEN_2(__open_2)
OSTREL_OPEN_2(__open64_2)

int ioctl(int fd, unsigned long request, ...) {
  static void* real;
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  int result;
  /* usbdevfs calls are of type 'U'; the rest go on untouched. */
  if (_IOC_TYPE(request) == 'U' && ostrelUsbfsAnswer(fd, request, arg, &result)) return result;
  return ((int (*)(int, unsigned long, ...))next("ioctl", &real))(fd, request, arg);
}
