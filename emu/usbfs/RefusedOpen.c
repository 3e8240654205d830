/* Lets the emulated unit answer the open of its device node with EACCES, as the kernel does for a
 * user without the udev rule. libusb opens the node with open() (or its fortified form); these
 * definitions in the program come before the C library and umockdev's preload, and hand every
 * other open on to them. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <string.h>
#include <sys/types.h>

volatile int ostrelUsbfsRefuseOpen = 0;

static const char kUsbNodes[] = "/dev/bus/usb/";

static int refused(const char* path) {
  if (!__atomic_load_n(&ostrelUsbfsRefuseOpen, __ATOMIC_ACQUIRE) || path == NULL) return 0;
  if (strncmp(path, kUsbNodes, sizeof kUsbNodes - 1) != 0) return 0;
  errno = EACCES;
  return 1;
}

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*Open2Fn)(const char*, int);

static void* next(const char* name) { return dlsym(RTLD_NEXT, name); }

static mode_t modeOf(int flags, va_list args) {
  return (flags & (0100 /* O_CREAT */ | 020200000 /* O_TMPFILE */)) ? va_arg(args, mode_t) : 0;
}

/* The C library's (or the preload's) function of that name, looked up once. */
static int openNext(const char* name, OpenFn* real, const char* path, int flags, mode_t mode) {
  if (refused(path)) return -1;
  OpenFn fn = __atomic_load_n(real, __ATOMIC_ACQUIRE);
  if (!fn) {
    fn = (OpenFn)next(name);
    __atomic_store_n(real, fn, __ATOMIC_RELEASE);
  }
  return fn(path, flags, mode);
}

static int open2Next(const char* name, Open2Fn* real, const char* path, int flags) {
  if (refused(path)) return -1;
  Open2Fn fn = __atomic_load_n(real, __ATOMIC_ACQUIRE);
  if (!fn) {
    fn = (Open2Fn)next(name);
    __atomic_store_n(real, fn, __ATOMIC_RELEASE);
  }
  return fn(path, flags);
}

int open(const char* path, int flags, ...) {
  static OpenFn real;
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  return openNext("open", &real, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  static OpenFn real;
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  return openNext("open64", &real, path, flags, mode);
}

int __open_2(const char* path, int flags) {
  static Open2Fn real;
  return open2Next("__open_2", &real, path, flags);
}

int __open64_2(const char* path, int flags) {
  static Open2Fn real;
  return open2Next("__open64_2", &real, path, flags);
}
