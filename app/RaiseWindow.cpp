/*
 * Finds a window by its exact title through Xlib and asks the window manager to make it active.
 * findTitled walks the tree from the root, checking each child and, one level down, that child's
 * children, because managers put top-level windows inside frames. raiseWindowTitled opens its own
 * display connection, sends a _NET_ACTIVE_WINDOW message to the root, and also maps and raises the
 * window.
 */
#include "app/RaiseWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>

namespace {
bool hasTitle(Display* display, Window window, const char* title) {
  char* name = nullptr;
  // Both the return value and the name are checked before strcmp, and any returned name is freed.
  bool match = XFetchName(display, window, &name) && name && std::strcmp(name, title) == 0;
  if (name) XFree(name);
  return match;
}

// The window with the title, searched through the first two levels below the root (window
// managers put a frame around top-level windows).
Window findTitled(Display* display, Window parent, const char* title, int depth) {
  Window root, parentOut, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    if (hasTitle(display, children[i], title)) found = children[i];
    else if (depth > 0) found = findTitled(display, children[i], title, depth - 1);
  }
  if (children) XFree(children);
  return found;
}
} // namespace

unsigned long findWindowTitled(Display* display, const char* title) {
  return findTitled(display, DefaultRootWindow(display), title, 1);
}

bool raiseWindowTitled(const char* title) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  Window root = DefaultRootWindow(display);
  Window window = findWindowTitled(display, title);
  if (window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager: the request is the user's
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XMapRaised(display, window);
    XFlush(display);
  }
  XCloseDisplay(display);
  return window != 0;
}
