// An Xlib window showing the kit's drawing surface: a top-level window (the standalone program)
// or a child of a given window (a host's editor view). It turns X events into the surface's
// mouse events and copies what each redraw tick changed to the screen. All calls but stop() come
// from the one thread that opened the window.
#pragma once

#include <atomic>

class IGraphics;
struct IRECT;
typedef struct _XDisplay Display;
typedef union _XEvent XEvent;
typedef struct _cairo_surface cairo_surface_t;

class IGraphicsX11 {
public:
  explicit IGraphicsX11(IGraphics& graphics);
  ~IGraphicsX11();
  IGraphicsX11(const IGraphicsX11&) = delete;
  IGraphicsX11& operator=(const IGraphicsX11&) = delete;

  // Opens the window at the surface's size: top-level with the title when parent is 0, else a
  // child of parent. False when no display can be opened or the window is already open.
  bool openWindow(unsigned long parent = 0, const char* title = "Ostrel");
  void closeWindow();
  bool isOpen() const { return window_ != 0; }
  unsigned long windowId() const { return window_; }
  // The connection's file descriptor, for a host's run loop; -1 when closed.
  int connectionFd() const;

  // Handles every pending X event (call when the descriptor is readable).
  void processEvents();
  // One redraw tick: call fps times a second.
  void onTimer();
  // Runs events and the timer until the window is closed by the user or stop() is called.
  void runEventLoop();
  // From any thread: ends runEventLoop at its next wake-up.
  void stop() { stopRequested_.store(true, std::memory_order_release); }
  // The user asked the window manager to close the top-level window.
  bool closeRequested() const { return closeRequested_; }

private:
  void handleEvent(XEvent& event);
  void copyToWindow(const IRECT& area);

  IGraphics& graphics_;
  Display* display_ = nullptr;
  unsigned long window_ = 0;
  unsigned long deleteAtom_ = 0;
  cairo_surface_t* windowSurface_ = nullptr;
  std::atomic<bool> stopRequested_{false};
  bool closeRequested_ = false;
  unsigned pressedButton_ = 0;
  // Double-click detection: the last press that was not itself a double click.
  unsigned long lastPressTime_ = 0;
  unsigned lastPressButton_ = 0;
  int lastPressX_ = 0, lastPressY_ = 0;
};
