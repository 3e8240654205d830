#include "kit/x11/IGraphicsX11.h"

#include "kit/IGraphics.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {
constexpr unsigned long kDoubleClickMs = 400;
constexpr int kDoubleClickSlop = 4;
constexpr unsigned kLeftButton = Button1, kRightButton = Button3, kWheelUp = Button4, kWheelDown = Button5;

IMouseMod modifiers(unsigned state, unsigned button) {
  IMouseMod mod;
  mod.L = button == kLeftButton || (button == 0 && (state & Button1Mask));
  mod.R = button == kRightButton || (button == 0 && (state & Button3Mask));
  mod.S = state & ShiftMask;
  mod.C = state & ControlMask;
  mod.A = state & Mod1Mask;
  return mod;
}
} // namespace

IGraphicsX11::IGraphicsX11(IGraphics& graphics) : graphics_(graphics) {}

IGraphicsX11::~IGraphicsX11() { closeWindow(); }

bool IGraphicsX11::openWindow(unsigned long parent, const char* title) {
  if (display_) return false;
  display_ = XOpenDisplay(nullptr);
  if (!display_) return false;
  int screen = DefaultScreen(display_);
  int width = graphics_.width(), height = graphics_.height();

  XSetWindowAttributes attributes{};
  attributes.background_pixel = WhitePixel(display_, screen);
  attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask |
                          StructureNotifyMask;
  window_ = XCreateWindow(display_, parent ? parent : RootWindow(display_, screen), 0, 0, width, height, 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
  if (!parent) {
    XStoreName(display_, window_, title);
    Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
    // The panel has one size.
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(display_, window_, hints);
    XFree(hints);
    deleteAtom_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    Atom protocols[] = {deleteAtom_};
    XSetWMProtocols(display_, window_, protocols, 1);
  } else {
    // XEmbed: embedders that follow it show a child only once it asks to be mapped.
    Atom info = XInternAtom(display_, "_XEMBED_INFO", False);
    long versionAndFlags[2] = {0, 1}; // protocol version 0, XEMBED_MAPPED
    XChangeProperty(display_, window_, info, info, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(versionAndFlags), 2);
  }

  XWindowAttributes actual;
  XGetWindowAttributes(display_, window_, &actual);
  windowSurface_ = cairo_xlib_surface_create(display_, window_, actual.visual, width, height);
  graphics_.setAllControlsDirty();
  graphics_.redraw();
  XMapWindow(display_, window_);
  XFlush(display_);
  stopRequested_.store(false, std::memory_order_release);
  closeRequested_ = false;
  return true;
}

void IGraphicsX11::closeWindow() {
  if (!display_) return;
  if (pressedButton_) graphics_.onMouseUp(0, 0, {});
  pressedButton_ = 0;
  graphics_.onMouseOut();
  cairo_surface_destroy(windowSurface_);
  windowSurface_ = nullptr;
  if (window_) XDestroyWindow(display_, window_);
  window_ = 0;
  XCloseDisplay(display_);
  display_ = nullptr;
}

int IGraphicsX11::connectionFd() const { return display_ ? ConnectionNumber(display_) : -1; }

void IGraphicsX11::copyToWindow(const IRECT& area) {
  if (!windowSurface_ || area.empty()) return;
  cairo_t* cr = cairo_create(windowSurface_);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, graphics_.surface(), 0, 0);
  cairo_rectangle(cr, area.L, area.T, area.W(), area.H());
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(windowSurface_);
}

void IGraphicsX11::onTimer() {
  if (!display_) return;
  copyToWindow(graphics_.redraw());
  XFlush(display_);
}

void IGraphicsX11::processEvents() {
  while (display_ && XPending(display_)) {
    XEvent event;
    XNextEvent(display_, &event);
    handleEvent(event);
  }
  if (display_) XFlush(display_);
}

void IGraphicsX11::handleEvent(XEvent& event) {
  switch (event.type) {
  case Expose:
    copyToWindow(IRECT(event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                       event.xexpose.y + event.xexpose.height));
    break;
  case ButtonPress: {
    const XButtonEvent& b = event.xbutton;
    if (b.button == kWheelUp || b.button == kWheelDown) {
      graphics_.onMouseWheel(b.x, b.y, modifiers(b.state, 0), b.button == kWheelUp ? 1 : -1);
      break;
    }
    if ((b.button != kLeftButton && b.button != kRightButton) || pressedButton_) break;
    pressedButton_ = b.button;
    IMouseMod mod = modifiers(b.state, b.button);
    bool doubleClick = b.button == lastPressButton_ && b.time - lastPressTime_ <= kDoubleClickMs &&
                       std::abs(b.x - lastPressX_) <= kDoubleClickSlop && std::abs(b.y - lastPressY_) <= kDoubleClickSlop;
    if (doubleClick) {
      lastPressButton_ = 0;
      graphics_.onMouseDblClick(b.x, b.y, mod);
    } else {
      lastPressButton_ = b.button;
      lastPressTime_ = b.time;
      lastPressX_ = b.x;
      lastPressY_ = b.y;
      graphics_.onMouseDown(b.x, b.y, mod);
    }
    break;
  }
  case ButtonRelease:
    if (event.xbutton.button != pressedButton_) break;
    pressedButton_ = 0;
    graphics_.onMouseUp(event.xbutton.x, event.xbutton.y, modifiers(event.xbutton.state, event.xbutton.button));
    break;
  case MotionNotify: {
    // Only the latest of consecutive positions matters.
    XEvent next;
    while (XEventsQueued(display_, QueuedAlready) > 0 && XPeekEvent(display_, &next) && next.type == MotionNotify)
      XNextEvent(display_, &event);
    const XMotionEvent& m = event.xmotion;
    if (pressedButton_)
      graphics_.onMouseDrag(m.x, m.y, modifiers(m.state, pressedButton_));
    else
      graphics_.onMouseOver(m.x, m.y, modifiers(m.state, 0));
    break;
  }
  case LeaveNotify:
    if (!pressedButton_) graphics_.onMouseOut();
    break;
  case ClientMessage:
    if (static_cast<unsigned long>(event.xclient.data.l[0]) == deleteAtom_ && deleteAtom_ != 0) {
      closeRequested_ = true;
      stop();
    }
    break;
  case DestroyNotify:
    // The host destroyed our parent and with it the window.
    if (event.xdestroywindow.window == window_) window_ = 0;
    break;
  default:
    break;
  }
}

void IGraphicsX11::runEventLoop() {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::microseconds(1000000 / graphics_.fps());
  auto next = Clock::now() + period;
  while (display_ && window_ && !stopRequested_.load(std::memory_order_acquire)) {
    processEvents();
    auto now = Clock::now();
    if (now >= next) {
      onTimer();
      next += period;
      if (next < now) next = now + period;
    }
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    pollfd descriptor{connectionFd(), POLLIN, 0};
    poll(&descriptor, 1, static_cast<int>(wait < 0 ? 0 : wait + 1));
  }
}
