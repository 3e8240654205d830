/*
 * Tells the window manager how to treat a top-level window: its title in both the plain and the
 * UTF-8 property, a fixed size with an optional position, and the close-button protocol; a second
 * function later widens the fixed size to an aspect-locked range.
 */
#include "kit/x11/X11TopLevel.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

unsigned long prepareTopLevelWindow(Display* display, unsigned long window, const char* title, int width, int height,
                                    const X11Position* position) {
  XStoreName(display, window, title);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), XInternAtom(display, "UTF8_STRING", False),
                  8, PropModeReplace, reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
  XSizeHints* hints = XAllocSizeHints();
  // Equal minimum and maximum sizes keep the window at exactly width by height.
  hints->flags = PMinSize | PMaxSize;
  if (position) {
    hints->flags |= PPosition;
    hints->x = position->x;
    hints->y = position->y;
  }
  hints->min_width = hints->max_width = width;
  hints->min_height = hints->max_height = height;
  XSetWMNormalHints(display, window, hints);
  XFree(hints);
  Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &deleteAtom, 1);
  return deleteAtom;
}

void allowAspectResizing(Display* display, unsigned long window, int minWidth, int minHeight, int maxWidth,
                         int maxHeight) {
  XSizeHints* hints = XAllocSizeHints();
  long supplied = 0;
  // Starting from the window's current hints keeps flags set earlier, such as PPosition, in place.
  XGetWMNormalHints(display, window, hints, &supplied);
  hints->flags |= PMinSize | PMaxSize | PAspect;
  hints->min_width = minWidth;
  hints->min_height = minHeight;
  hints->max_width = maxWidth;
  hints->max_height = maxHeight;
  // Equal minimum and maximum aspects lock the ratio: with 400 by 300 as the minimum, only 4:3
  // sizes up to the maximum are allowed.
  hints->min_aspect.x = hints->max_aspect.x = minWidth;
  hints->min_aspect.y = hints->max_aspect.y = minHeight;
  XSetWMNormalHints(display, window, hints);
  XFree(hints);
}
