// An Xlib window showing the kit's drawing surface: a top-level window (the standalone program)
// or a child of a given window (a host's editor view). It turns X events into the surface's
// mouse and key events and copies what each redraw tick changed to the screen. While it is open
// it runs the surface's dialogs: each is drawn over the panel and gets the window's events from a
// nested loop on the window's own connection, so it works without the host's run loop. All calls
// but stop() come from the one thread that opened the window.
#pragma once

#include "kit/ILayerDialogRunner.h"

#include <atomic>
#include <memory>
#include <vector>

class IGraphics;
struct IRECT;
typedef struct _XDisplay Display;
typedef union _XEvent XEvent;
typedef struct _cairo_surface cairo_surface_t;

class IGraphicsX11 : private ILayerDialogRunner {
public:
  explicit IGraphicsX11(IGraphics& graphics);
  ~IGraphicsX11();
  IGraphicsX11(const IGraphicsX11&) = delete;
  IGraphicsX11& operator=(const IGraphicsX11&) = delete;

  // Opens the window: top-level with the title when parent is 0, else a child of parent, and makes
  // it the surface's dialog runner. The surface takes the scale the user chose, else
  // fallbackScale when it is positive (a host's), else the desktop's; the window has the image's
  // size. False when no display can be opened or the window is already open.
  bool openWindow(unsigned long parent = 0, const char* title = "Ostrel", double fallbackScale = 0.0);
  // Dismisses a dialog that is open and gives the surface back without a dialog runner.
  void closeWindow();
  bool isOpen() const { return window_ != 0; }
  unsigned long windowId() const { return window_; }
  // The connection's file descriptor, for a host's run loop; -1 when closed.
  int connectionFd() const;

  // Handles every pending X event (call when the descriptor is readable).
  void processEvents();
  // One redraw tick: call fps times a second. A scale set on the surface since the last tick
  // resizes the window to the new image size.
  void onTimer();
  // Runs events and the timer until the window is closed by the user or stop() is called.
  void runEventLoop();
  // From any thread: ends runEventLoop and a dialog's loop (dismissing the dialog) at their next
  // wake-up.
  void stop() { stopRequested_.store(true, std::memory_order_release); }
  // The user asked the window manager to close the top-level window.
  bool closeRequested() const { return closeRequested_; }

private:
  void handleEvent(XEvent& event);
  void handleKey(XEvent& event);
  // Copies an area of the surface's image (in image pixels) to the window.
  void copyToWindow(const IRECT& pixels);
  // Frees what cairo still holds of the copies to the window, before the connection closes.
  void releaseSharedImages();
  // The window was given a new size: the surface takes the largest scale that fits it.
  void onResized(int width, int height);
  // Sizes the window's surface (and the window, when its size differs) to the image.
  void followScale();
  void runLayer(IDialogLayer& layer) override;
  // Waits for the connection until the next redraw tick is due, then ticks.
  void waitAndTick();

  IGraphics& graphics_;
  Display* display_ = nullptr;
  unsigned long window_ = 0;
  unsigned long parent_ = 0; // the window around this one, 0 for a top-level window
  unsigned long deleteAtom_ = 0;
  cairo_surface_t* windowSurface_ = nullptr;
  int windowWidth_ = 0, windowHeight_ = 0;
  double shownScale_ = 1.0; // the scale the window's surface was sized for
  std::atomic<bool> stopRequested_{false};
  bool closeRequested_ = false;
  unsigned pressedButton_ = 0;
  // Double-click detection: the last press that was not itself a double click.
  unsigned long lastPressTime_ = 0;
  unsigned lastPressButton_ = 0;
  int lastPressX_ = 0, lastPressY_ = 0;
  long long nextTick_ = 0; // steady-clock microseconds
  // The dialogs running in nested loops, innermost last.
  std::vector<IDialogLayer*> runningLayers_;
  // Cleared when the object goes, so a nested loop still on the stack touches nothing of it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
