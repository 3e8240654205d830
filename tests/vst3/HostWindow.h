// A host's window on a private Xvfb server, for editor views to embed into. Include after
// GoogleTest (Xlib's macros).
#pragma once

#include <utility>

#include "tests/XvfbServer.h"

#include <X11/Xlib.h>

#include <cstdlib>

class HostWindow {
public:
  HostWindow() {
    if (server_.name().empty()) return;
    ::setenv("DISPLAY", server_.name().c_str(), 1);
    display_ = XOpenDisplay(server_.name().c_str());
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 900, 600, 0, 0, 0);
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  ~HostWindow() {
    if (!display_) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  bool valid() const { return display_ != nullptr; }
  void* parent() const { return reinterpret_cast<void*>(window_); }
  // The windows embedded in it now.
  int children() {
    XSync(display_, False);
    Window root = 0, up = 0, *list = nullptr;
    unsigned count = 0;
    XQueryTree(display_, window_, &root, &up, &list, &count);
    if (list) XFree(list);
    return static_cast<int>(count);
  }

  // The first embedded window, or 0.
  Window child() {
    XSync(display_, False);
    Window root = 0, up = 0, *list = nullptr;
    unsigned count = 0;
    XQueryTree(display_, window_, &root, &up, &list, &count);
    Window first = count > 0 ? list[0] : 0;
    if (list) XFree(list);
    return first;
  }
  // Its size, or 0 x 0 without one.
  std::pair<int, int> childSize() {
    XWindowAttributes attributes;
    Window embedded = child();
    if (!embedded || !XGetWindowAttributes(display_, embedded, &attributes)) return {0, 0};
    return {attributes.width, attributes.height};
  }
  // Whether any client takes key presses on it.
  bool childSelectsKeys() {
    XWindowAttributes attributes;
    Window embedded = child();
    return embedded && XGetWindowAttributes(display_, embedded, &attributes) && (attributes.all_event_masks & KeyPressMask);
  }
  Window focus() {
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(display_, &focused, &revert);
    return focused;
  }
  void takeFocus() {
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  Window window() const { return window_; }

private:
  Xvfb server_;
  Display* display_ = nullptr;
  Window window_ = 0;
};
