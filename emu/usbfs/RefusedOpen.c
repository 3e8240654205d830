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

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  if (refused(path)) return -1;
  static OpenFn real;
  if (!real) real = (OpenFn)next("open");
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  if (refused(path)) return -1;
  static OpenFn real;
  if (!real) real = (OpenFn)next("open64");
  return real(path, flags, mode);
}

int __open_2(const char* path, int flags) {
  if (refused(path)) return -1;
  static Open2Fn real;
  if (!real) real = (Open2Fn)next("__open_2");
  return real(path, flags);
}

int __open64_2(const char* path, int flags) {
  if (refused(path)) return -1;
  static Open2Fn real;
  if (!real) real = (Open2Fn)next("__open64_2");
  return real(path, flags);
}
