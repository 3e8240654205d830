/*
 * Builds and runs the main window: an X11 frame on the window's own display connection, holding
 * the menu bar and the panel as child windows, each made on a connection of its own. open() must
 * succeed before run(). Each pass of run() drains every connection, acts on the bar's pending
 * command, closes a dialog that has finished and ticks all surfaces at the panel's frame rate. A
 * dialog is a separate modal top-level window. While it is open, an input-only cover lies over the
 * frame. Scale changes, from the View menu or from the window manager resizing the frame, rescale
 * both surfaces and move the panel back under the bar.
 */
#include "app/MainWindow.h"

#include "app/StandaloneApp.h"
#include "core/Vandrel.h"
#include "editor/PanelZoom.h"
#include "kit/x11/DesktopScale.h"
#include "kit/x11/X11TopLevel.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {
// Unscaled sizes; the window's height adds the bar's height to the panel's, and every pixel size
// is these times the current scale.
constexpr int kPanelWidth = IGraphics::kDefaultWidth, kPanelHeight = IGraphics::kDefaultHeight;
constexpr int kWindowHeight = MenuBarSurface::kHeight + kPanelHeight;

// Where a window of this size sits centred on another rectangle, kept on the screen.
void centre(Display* display, Window window, int width, int height, int x, int y, int w, int h) {
  int screen = DefaultScreen(display);
  int left = std::max(0, std::min(x + (w - width) / 2, DisplayWidth(display, screen) - width));
  int top = std::max(0, std::min(y + (h - height) / 2, DisplayHeight(display, screen) - height));
  XMoveWindow(display, window, left, top);
}
} // namespace

// The bar's title rectangle is moved into the panel's coordinates: a title spanning 0 to 24 in the
// bar spans -24 to 0 over the panel. Without a panel runner the result is -1.
int MenuBarRunner::runPopupMenu(const IPopupMenu& menu, const IRECT& rect) {
  IDialogRunner* runner = panel_.dialogRunner();
  if (!runner) return -1;
  if (showBar_) showBar_();
  return runner->runPopupMenu(menu, IRECT(rect.L, rect.T - offset_, rect.R, rect.B - offset_));
}

// Members are built in declaration order, so menuBar_ exists before the runner and windows that
// use its graphics. The runner's showBar redraws the bar's window, since the panel's loop runs the
// menu.
MainWindow::MainWindow(StandaloneApp& app)
    : app_(app), menuBar_(kPanelWidth), menuBarRunner_(*app.plug().getGUI(), MenuBarSurface::kHeight, [this] { menuBarWindow_.onTimer(); }),
      menuBarWindow_(menuBar_.graphics()), panelWindow_(*app.plug().getGUI()), preferences_(app) {
  // The panel takes ownership of the notice; noAudio_ stays valid only while the panel keeps that
  // control.
  auto notice = std::make_unique<NoAudioNotice>(app.plug(), [&app] { return app.streamRunning(); });
  noAudio_ = notice.get();
  app.plug().getGUI()->attachControl(std::move(notice));
}

MainWindow::~MainWindow() { close(); }

bool MainWindow::open() {
  // A second open() on an open window fails without touching it.
  if (display_) return false;
  display_ = XOpenDisplay(nullptr);
  if (!display_) return false;
  IGraphics& panel = *app_.plug().getGUI();
  // The user's chosen scale wins when positive; otherwise the desktop's scale is used.
  double scale = panel.chosenScale() > 0.0 ? panel.chosenScale() : desktopScale(display_);
  panel.setScale(scale);
  menuBar_.graphics().setScale(panel.scale());
  frameWidth_ = panel.pixelWidth();
  frameHeight_ = menuBar_.graphics().pixelHeight() + panel.pixelHeight();
  int screen = DefaultScreen(display_);
  int left = std::max(DisplayWidth(display_, screen) / 2 - frameWidth_ / 2, 0);
  int top = std::max(DisplayHeight(display_, screen) / 2 - frameHeight_ / 2, 0);

  XSetWindowAttributes attributes{};
  attributes.background_pixel = WhitePixel(display_, screen);
  attributes.event_mask = StructureNotifyMask;
  // StructureNotifyMask brings the ConfigureNotify and DestroyNotify events that handleOwnEvents()
  // reacts to.
  frame_ = XCreateWindow(display_, RootWindow(display_, screen), left, top, frameWidth_, frameHeight_, 0,
                         CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
  X11Position centred{left, top};
  // The returned atom is what a close-button ClientMessage carries, compared in handleOwnEvents().
  deleteAtom_ = prepareTopLevelWindow(display_, frame_, "Ostrel", frameWidth_, frameHeight_, &centred);
  // The minimum is rounded up so the window never allows a scale below kMinScale; the maximum is
  // truncated so it never exceeds kMaxScale.
  allowAspectResizing(display_, frame_, static_cast<int>(std::ceil(kPanelWidth * IGraphics::kMinScale)),
                      static_cast<int>(std::ceil(kWindowHeight * IGraphics::kMinScale)),
                      static_cast<int>(kPanelWidth * IGraphics::kMaxScale),
                      static_cast<int>(kWindowHeight * IGraphics::kMaxScale));
  XClassHint classHint{const_cast<char*>("Vandrel"), const_cast<char*>("Ostrel")};
  XSetClassHint(display_, frame_, &classHint);
  // The surfaces' windows are made on connections of their own: the frame must exist first.
  XSync(display_, False);

  // If either child fails, close() tears down whatever was already made.
  if (!menuBarWindow_.openWindow(frame_, "Ostrel", scale) || !panelWindow_.openWindow(frame_, "Ostrel", scale)) {
    close();
    return false;
  }
  placeChildren();
  // The bar is too low to hold a menu: its menus open over the panel, as a menu bar's do.
  menuBar_.graphics().setDialogRunner(&menuBarRunner_);
  XMapWindow(display_, frame_);
  XFlush(display_);
  return true;
}

// Safe to call twice, since each step checks or resets its handle; the destructor relies on this.
void MainWindow::close() {
  closeDialog();
  // The children go before the frame that holds them.
  menuBarWindow_.closeWindow();
  panelWindow_.closeWindow();
  if (!display_) return;
  if (frame_) XDestroyWindow(display_, frame_);
  frame_ = 0;
  XCloseDisplay(display_);
  display_ = nullptr;
}

void MainWindow::stop() {
  // Only atomics are touched here, so a signal handler or another thread may call it; run() sees
  // the flag on its next pass.
  stopRequested_.store(true);
  menuBarWindow_.stop();
  panelWindow_.stop();
  if (IGraphicsX11* dialog = dialogToStop_.load()) dialog->stop();
}

// The period is 1,000,000 microseconds over the frame rate; at a rate of 60 it is 16666
// microseconds.
void MainWindow::run() {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::microseconds(1000000 / IGraphics::kDefaultFps);
  auto next = Clock::now() + period;
  quit_ = false;
  while (display_ && !quit_ && !stopRequested_.load()) {
    handleOwnEvents();
    menuBarWindow_.processEvents();
    panelWindow_.processEvents();
    if (dialogWindow_) dialogWindow_->processEvents();
    carryOut(menuBar_.takeCommand());
    // A click on the no-audio notice opens Preferences exactly as the File menu would.
    if (noAudio_->takeClick()) carryOut(MenuBarSurface::preferences);

    // Closing a dialog's window answers it as "Cancel" would.
    bool dismissed = dialogWindow_ && dialogWindow_->closeRequested();
    if (preferencesSurface_ && (preferencesSurface_->finished() || dismissed)) {
      // finished() is asked again because a dialog may be both finished and dismissed; only an
      // unfinished one is cancelled.
      if (!preferencesSurface_->finished()) preferences_.cancel();
      closeDialog();
    } else if (aboutSurface_ && (aboutSurface_->finished() || dismissed)) {
      closeDialog();
    }
    // If either child window has gone, the loop ends.
    if (!menuBarWindow_.isOpen() || !panelWindow_.isOpen()) quit_ = true;

    auto now = Clock::now();
    if (now >= next) {
      menuBarWindow_.onTimer();
      panelWindow_.onTimer();
      if (dialogWindow_) dialogWindow_->onTimer();
      linkStatus_.update(app_.plug().linkStatus());
      next += period;
      // A tick more than a period late restarts the schedule from now, rather than firing a burst
      // of ticks to catch up.
      if (next < now) next = now + period;
    }
    // Milliseconds round down, so one is added to keep poll from waking just before the deadline
    // and looping without a tick; a past deadline gives 0 and poll returns at once.
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    std::vector<pollfd> descriptors = {{ConnectionNumber(display_), POLLIN, 0},
                                       {menuBarWindow_.connectionFd(), POLLIN, 0},
                                       {panelWindow_.connectionFd(), POLLIN, 0}};
    if (dialogWindow_) descriptors.push_back({dialogWindow_->connectionFd(), POLLIN, 0});
    poll(descriptors.data(), descriptors.size(), static_cast<int>(wait < 0 ? 0 : wait + 1));
  }
}

void MainWindow::handleOwnEvents() {
  // The cover lives on this connection too, so its mouse events arrive here.
  while (display_ && XPending(display_)) {
    XEvent event;
    XNextEvent(display_, &event);
    // Presses on the cover are dropped: a dialog is open.
    if (event.type == ClientMessage && event.xclient.window == frame_ &&
        static_cast<unsigned long>(event.xclient.data.l[0]) == deleteAtom_)
      quit_ = true;
    else if (event.type == DestroyNotify && event.xdestroywindow.window == frame_)
      frame_ = 0, quit_ = true;
    else if (event.type == ConfigureNotify && event.xconfigure.window == frame_ &&
             (event.xconfigure.width != frameWidth_ || event.xconfigure.height != frameHeight_)) {
      // The window manager resized the window: the largest scale that fits it.
      frameWidth_ = event.xconfigure.width;
      frameHeight_ = event.xconfigure.height;
      IGraphics& panel = *app_.plug().getGUI();
      // The largest scale at which both width and height fit: a 1200 x 800 frame over an 800 x 509
      // panel plus 24 gives min(1.5, 800 / 533 = 1.501) = 1.5. A ConfigureNotify that only moves
      // the window keeps the size and is skipped.
      panel.setScale(std::min(double(frameWidth_) / panel.width(),
                              double(frameHeight_) / (panel.height() + MenuBarSurface::kHeight)));
      menuBar_.graphics().setScale(panel.scale());
      placeChildren();
    }
  }
}

void MainWindow::applyScale(double scale) {
  IGraphics& panel = *app_.plug().getGUI();
  // The zoom takes whole percents: 1.25 becomes 125. display_ must be open, since the frame is
  // resized directly.
  zoom::choose(panel, static_cast<int>(std::lround(scale * 100.0)));
  menuBar_.graphics().setScale(panel.scale());
  frameWidth_ = panel.pixelWidth();
  frameHeight_ = menuBar_.graphics().pixelHeight() + panel.pixelHeight();
  XResizeWindow(display_, frame_, frameWidth_, frameHeight_);
  placeChildren();
}

// The children take their new sizes at their next tick; the panel moves below the bar now.
void MainWindow::placeChildren() {
  // The bar stays at the frame's origin; the panel's top is the bar's scaled height.
  XMoveWindow(display_, panelWindow_.windowId(), 0, menuBar_.graphics().pixelHeight());
  menuBarWindow_.onTimer();
  panelWindow_.onTimer();
  XFlush(display_);
}

void MainWindow::carryOut(MenuBarSurface::Command command) {
  switch (command) {
  case MenuBarSurface::preferences:
    // Only one dialog at a time; a command while one is open is ignored.
    if (dialogWindow_) break;
    preferencesSurface_ = std::make_unique<PreferencesSurface>(preferences_);
    preferencesSurface_->open();
    openDialog(preferencesSurface_->graphics(), "Preferences");
    break;
  case MenuBarSurface::about:
    if (dialogWindow_) break;
    aboutSurface_ = std::make_unique<AboutSurface>(app_.plug().info());
    openDialog(aboutSurface_->graphics(), "About Ostrel");
    break;
  case MenuBarSurface::quit: quit_ = true; break;
  // The percent is the one stored when the View item was chosen.
  case MenuBarSurface::zoom: applyScale(menuBar_.zoomPercent() / 100.0); break;
  case MenuBarSurface::none: break;
  }
}

void MainWindow::openDialog(IGraphics& surface, const char* title) {
  dialogWindow_ = std::make_unique<IGraphicsX11>(surface);
  // Parent 0 makes a top-level window on the dialog's own connection, at the panel's scale. On
  // failure closeDialog() also drops the surface just made.
  if (!dialogWindow_->openWindow(0, title, app_.plug().getGUI()->scale())) {
    closeDialog();
    return;
  }
  // Published only once the window exists, so stop() never reaches a half-made dialog.
  dialogToStop_.store(dialogWindow_.get());
  Window dialog = dialogWindow_->windowId();
  // Transient-for and the modal state ask the window manager to keep the dialog above the frame.
  XSetTransientForHint(display_, dialog, frame_);
  Atom modal = XInternAtom(display_, "_NET_WM_STATE_MODAL", False);
  XChangeProperty(display_, dialog, XInternAtom(display_, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&modal), 1);
  int x = 0, y = 0;
  Window child;
  // The frame's origin in root coordinates, so the dialog is centred over the frame rather than
  // the screen.
  XTranslateCoordinates(display_, frame_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  centre(display_, dialog, surface.pixelWidth(), surface.pixelHeight(), x, y, frameWidth_, frameHeight_);

  XSetWindowAttributes attributes{};
  attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
  // An input-only child covering the whole frame, raised above the bar and panel, selects the
  // mouse events so they go to the cover instead of the surfaces.
  cover_ = XCreateWindow(display_, frame_, 0, 0, frameWidth_, frameHeight_, 0, 0, InputOnly, CopyFromParent,
                         CWEventMask, &attributes);
  XMapRaised(display_, cover_);
  XFlush(display_);
}

void MainWindow::closeDialog() {
  // Cleared first, so a concurrent stop() no longer reaches the window about to be destroyed.
  dialogToStop_.store(nullptr);
  if (dialogWindow_) dialogWindow_->closeWindow();
  // The window is destroyed before the surface whose graphics it draws. Calling this with no
  // dialog open is harmless.
  dialogWindow_.reset();
  preferencesSurface_.reset();
  aboutSurface_.reset();
  if (display_ && cover_) {
    XDestroyWindow(display_, cover_);
    XFlush(display_);
  }
  cover_ = 0;
}
