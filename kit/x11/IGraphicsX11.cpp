#include "kit/x11/IGraphicsX11.h"

#include "kit/IDialogLayer.h"
#include "kit/IGraphics.h"
#include "kit/IUtf8.h"
#include "kit/x11/DesktopScale.h"
#include "kit/x11/X11TopLevel.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {
constexpr long kEmbeddedEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                 LeaveWindowMask | StructureNotifyMask;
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

long long nowMicroseconds() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The editing and navigation keys by name; everything else is the text its key symbol stands for.
bool namedKey(KeySym symbol, IKeyPress::Key& key) {
  using Key = IKeyPress::Key;
  switch (symbol) {
  case XK_Return: case XK_KP_Enter: key = Key::enter; return true;
  case XK_Escape: key = Key::escape; return true;
  case XK_BackSpace: key = Key::backspace; return true;
  case XK_Delete: case XK_KP_Delete: key = Key::del; return true;
  case XK_Left: case XK_KP_Left: key = Key::left; return true;
  case XK_Right: case XK_KP_Right: key = Key::right; return true;
  case XK_Up: case XK_KP_Up: key = Key::up; return true;
  case XK_Down: case XK_KP_Down: key = Key::down; return true;
  case XK_Home: case XK_KP_Home: key = Key::home; return true;
  case XK_End: case XK_KP_End: key = Key::end; return true;
  case XK_Page_Up: case XK_KP_Page_Up: key = Key::pageUp; return true;
  case XK_Page_Down: case XK_KP_Page_Down: key = Key::pageDown; return true;
  case XK_Tab: case XK_ISO_Left_Tab: case XK_KP_Tab: key = Key::tab; return true;
  default: return false;
  }
}

// Latin-1 key symbols are their code points; Unicode key symbols carry theirs in the low bits.
std::string keyText(KeySym symbol, const char* looked, int lookedLength) {
  if ((symbol >= 0x20 && symbol <= 0x7E) || (symbol >= 0xA0 && symbol <= 0xFF)) return utf8::encode(symbol);
  if ((symbol & 0xFF000000) == 0x01000000) return utf8::encode(symbol & 0x00FFFFFF);
  // Keypad digits and the like: the ASCII text the server's mapping gives.
  if (lookedLength == 1 && looked[0] >= 0x20 && looked[0] < 0x7F) return std::string(1, looked[0]);
  return {};
}
} // namespace

IGraphicsX11::IGraphicsX11(IGraphics& graphics) : ILayerDialogRunner(graphics), graphics_(graphics) {}

IGraphicsX11::~IGraphicsX11() {
  closeWindow();
  *alive_ = false;
}

bool IGraphicsX11::openWindow(unsigned long parent, const char* title, double fallbackScale) {
  if (display_) return false;
  display_ = XOpenDisplay(nullptr);
  if (!display_) return false;
  if (graphics_.chosenScale() > 0.0)
    graphics_.setScale(graphics_.chosenScale());
  else
    graphics_.setScale(fallbackScale > 0.0 ? fallbackScale : desktopScale(display_));
  int screen = DefaultScreen(display_);
  int width = graphics_.pixelWidth(), height = graphics_.pixelHeight();

  XSetWindowAttributes attributes{};
  attributes.background_pixel = WhitePixel(display_, screen);
  // A window inside another one takes keys only while a dialog of its own is open (see runLayer):
  // the others reach the window around it, a host's shortcuts and its space bar among them.
  parent_ = parent;
  attributes.event_mask = parent ? kEmbeddedEvents : kEmbeddedEvents | KeyPressMask;
  window_ = XCreateWindow(display_, parent ? parent : RootWindow(display_, screen), 0, 0, width, height, 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
  if (!parent) {
    deleteAtom_ = prepareTopLevelWindow(display_, window_, title, width, height);
    allowAspectResizing(display_, window_, static_cast<int>(std::ceil(graphics_.width() * IGraphics::kMinScale)),
                        static_cast<int>(std::ceil(graphics_.height() * IGraphics::kMinScale)),
                        static_cast<int>(graphics_.width() * IGraphics::kMaxScale),
                        static_cast<int>(graphics_.height() * IGraphics::kMaxScale));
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
  windowWidth_ = width;
  windowHeight_ = height;
  shownScale_ = graphics_.scale();
  graphics_.setAllControlsDirty();
  graphics_.redraw();
  XMapWindow(display_, window_);
  XFlush(display_);
  stopRequested_.store(false, std::memory_order_release);
  closeRequested_ = false;
  graphics_.setDialogRunner(this);
  return true;
}

void IGraphicsX11::closeWindow() {
  if (!display_) return;
  // Dialogs still running answer "dismissed" and leave the surface now; their loops end at once.
  for (IDialogLayer* layer : runningLayers_) {
    layer->dismiss();
    graphics_.closeLayer(*layer);
  }
  runningLayers_.clear();
  if (graphics_.dialogRunner() == this) graphics_.setDialogRunner(nullptr);
  if (pressedButton_) graphics_.onMouseUp(0, 0, {});
  pressedButton_ = 0;
  graphics_.onMouseOut();
  releaseSharedImages();
  cairo_surface_destroy(windowSurface_);
  windowSurface_ = nullptr;
  if (window_) XDestroyWindow(display_, window_);
  window_ = 0;
  XCloseDisplay(display_);
  display_ = nullptr;
}

void IGraphicsX11::releaseSharedImages() {
  // cairo hands the window each image through a shared-memory copy whose record it frees only
  // once the server has used it, at its next such copy; the last one would outlive the
  // connection. With the server caught up, making (and at once dropping) one more frees it.
  if (!windowSurface_) return;
  XSync(display_, False);
  cairo_surface_destroy(cairo_surface_create_similar_image(windowSurface_, CAIRO_FORMAT_ARGB32, 64, 64));
}

int IGraphicsX11::connectionFd() const { return display_ ? ConnectionNumber(display_) : -1; }

void IGraphicsX11::copyToWindow(const IRECT& pixels) {
  if (!windowSurface_ || !window_ || pixels.empty()) return;
  cairo_t* cr = cairo_create(windowSurface_);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, graphics_.surface(), 0, 0);
  cairo_rectangle(cr, pixels.L, pixels.T, pixels.W(), pixels.H());
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(windowSurface_);
}

void IGraphicsX11::followScale() {
  if (!windowSurface_ || graphics_.scale() == shownScale_) return;
  shownScale_ = graphics_.scale();
  int width = graphics_.pixelWidth(), height = graphics_.pixelHeight();
  cairo_xlib_surface_set_size(windowSurface_, width, height);
  if (width != windowWidth_ || height != windowHeight_) {
    XResizeWindow(display_, window_, width, height);
    windowWidth_ = width;
    windowHeight_ = height;
  }
}

void IGraphicsX11::onResized(int width, int height) {
  if (width == windowWidth_ && height == windowHeight_) return;
  windowWidth_ = width;
  windowHeight_ = height;
  if (width == graphics_.pixelWidth() && height == graphics_.pixelHeight()) return;
  graphics_.setScale(std::min(double(width) / graphics_.width(), double(height) / graphics_.height()));
  // The window keeps the size it was given; the surface draws into its top left.
  shownScale_ = graphics_.scale();
  cairo_xlib_surface_set_size(windowSurface_, graphics_.pixelWidth(), graphics_.pixelHeight());
  copyToWindow(graphics_.toPixels(graphics_.redraw()));
}

void IGraphicsX11::onTimer() {
  if (!display_) return;
  followScale();
  copyToWindow(graphics_.toPixels(graphics_.redraw()));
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
    const int panelX = graphics_.toPanel(b.x), panelY = graphics_.toPanel(b.y);
    if (b.button == kWheelUp || b.button == kWheelDown) {
      graphics_.onMouseWheel(panelX, panelY, modifiers(b.state, 0), b.button == kWheelUp ? 1 : -1);
      break;
    }
    // Keys go to the top-level window that was clicked last.
    if (window_ && !parent_) XSetInputFocus(display_, window_, RevertToParent, b.time);
    if ((b.button != kLeftButton && b.button != kRightButton) || pressedButton_) break;
    pressedButton_ = b.button;
    IMouseMod mod = modifiers(b.state, b.button);
    bool doubleClick = b.button == lastPressButton_ && b.time - lastPressTime_ <= kDoubleClickMs &&
                       std::abs(b.x - lastPressX_) <= kDoubleClickSlop && std::abs(b.y - lastPressY_) <= kDoubleClickSlop;
    if (doubleClick) {
      lastPressButton_ = 0;
      graphics_.onMouseDblClick(panelX, panelY, mod);
    } else {
      lastPressButton_ = b.button;
      lastPressTime_ = b.time;
      lastPressX_ = b.x;
      lastPressY_ = b.y;
      graphics_.onMouseDown(panelX, panelY, mod);
    }
    break;
  }
  case ButtonRelease:
    if (event.xbutton.button != pressedButton_) break;
    pressedButton_ = 0;
    graphics_.onMouseUp(graphics_.toPanel(event.xbutton.x), graphics_.toPanel(event.xbutton.y),
                       modifiers(event.xbutton.state, event.xbutton.button));
    break;
  case MotionNotify: {
    // Only the latest of consecutive positions matters.
    XEvent next;
    while (XEventsQueued(display_, QueuedAlready) > 0 && XPeekEvent(display_, &next) && next.type == MotionNotify)
      XNextEvent(display_, &event);
    const XMotionEvent& m = event.xmotion;
    if (pressedButton_)
      graphics_.onMouseDrag(graphics_.toPanel(m.x), graphics_.toPanel(m.y), modifiers(m.state, pressedButton_));
    else
      graphics_.onMouseOver(graphics_.toPanel(m.x), graphics_.toPanel(m.y), modifiers(m.state, 0));
    break;
  }
  case KeyPress:
    handleKey(event);
    break;
  case LeaveNotify:
    if (!pressedButton_) graphics_.onMouseOut();
    break;
  case ClientMessage:
    if (static_cast<unsigned long>(event.xclient.data.l[0]) == deleteAtom_ && deleteAtom_ != 0) {
      closeRequested_ = true;
      stop();
    }
    break;
  case ConfigureNotify:
    if (event.xconfigure.window == window_) onResized(event.xconfigure.width, event.xconfigure.height);
    break;
  case DestroyNotify:
    // The host destroyed our parent and with it the window.
    if (event.xdestroywindow.window == window_) window_ = 0;
    break;
  default:
    break;
  }
}

void IGraphicsX11::handleKey(XEvent& event) {
  char looked[32];
  KeySym symbol = NoSymbol;
  int length = XLookupString(&event.xkey, looked, sizeof(looked), &symbol, nullptr);
  IKeyPress key;
  key.shift = event.xkey.state & ShiftMask;
  key.ctrl = event.xkey.state & ControlMask;
  if (!namedKey(symbol, key.key)) {
    key.text = keyText(symbol, looked, length);
    if (key.text.empty()) return; // modifiers and keys without text
  }
  graphics_.onKeyDown(key);
}

void IGraphicsX11::waitAndTick() {
  const long long period = 1000000 / graphics_.fps();
  long long now = nowMicroseconds();
  if (nextTick_ == 0) nextTick_ = now + period;
  if (now >= nextTick_) {
    onTimer();
    nextTick_ += period;
    if (nextTick_ < now) nextTick_ = now + period;
  }
  long long wait = (nextTick_ - nowMicroseconds()) / 1000;
  pollfd descriptor{connectionFd(), POLLIN, 0};
  if (descriptor.fd >= 0) poll(&descriptor, 1, static_cast<int>(std::max(wait, 0LL) + 1));
}

void IGraphicsX11::runEventLoop() {
  while (display_ && window_ && !stopRequested_.load(std::memory_order_acquire)) {
    processEvents();
    waitAndTick();
  }
}

void IGraphicsX11::runLayer(IDialogLayer& layer) {
  if (!display_ || !window_ || stopRequested_.load(std::memory_order_acquire)) return layer.dismiss();
  std::shared_ptr<bool> alive = alive_;
  graphics_.openLayer(layer);
  runningLayers_.push_back(&layer);
  // Inside another window the dialog takes the keyboard while it is open, and gives it back to
  // the window around it after.
  const bool takesKeys = parent_ && runningLayers_.size() == 1;
  if (takesKeys) {
    XSelectInput(display_, window_, kEmbeddedEvents | KeyPressMask);
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
  }
  onTimer();
  while (layer.isOpen()) {
    if (!display_ || !window_ || closeRequested_ || stopRequested_.load(std::memory_order_acquire)) {
      layer.dismiss();
      break;
    }
    // One event at a time: events after the one that closed the dialog are for the panel.
    while (display_ && layer.isOpen() && XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      handleEvent(event);
      if (!*alive) return;
    }
    if (!layer.isOpen()) break;
    waitAndTick();
    if (!*alive) return;
  }
  auto running = std::find(runningLayers_.begin(), runningLayers_.end(), &layer);
  if (running == runningLayers_.end()) return; // closeWindow already took it off the surface
  runningLayers_.erase(running);
  if (takesKeys && display_ && window_) {
    XSelectInput(display_, window_, kEmbeddedEvents);
    XSetInputFocus(display_, parent_, RevertToParent, CurrentTime);
  }
  graphics_.closeLayer(layer);
  // The panel shows clean at once, unless the window is going.
  if (!closeRequested_ && !stopRequested_.load(std::memory_order_acquire)) onTimer();
}
