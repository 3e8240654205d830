// The program's main window: a top-level window titled "Ostrel" holding the menu bar above the
// 800 x 509 panel, and the modal Preferences dialog and About box it opens. While a dialog is
// open the menu bar and the panel take no input; they still redraw. The bar and the panel are
// drawn at one scale: the user's zoom, else the desktop's; dragging the window's edges scales
// both, keeping their aspect ratio.
#pragma once

#include "app/AboutSurface.h"
#include "app/MenuBarSurface.h"
#include "app/NoAudioNotice.h"
#include "app/PreferencesDialog.h"
#include "app/PreferencesSurface.h"
#include "kit/IDialogRunner.h"
#include "kit/x11/IGraphicsX11.h"
#include "link/LinkStatusPrinter.h"

#include <atomic>
#include <functional>
#include <memory>

class StandaloneApp;
typedef struct _XDisplay Display;

// Menus of the menu bar open over the top of the panel below it, through the panel's runner.
// showBar, when given, puts the bar's highlighted title on the screen first: the panel's loop
// runs the menu, and the bar's own window does not redraw meanwhile.
class MenuBarRunner : public IDialogRunner {
public:
  MenuBarRunner(IGraphics& panel, int menuBarHeight, std::function<void()> showBar = {})
      : panel_(panel), offset_(menuBarHeight), showBar_(std::move(showBar)) {}
  int runPopupMenu(const IPopupMenu& menu, const IRECT& rect) override;
  std::optional<std::string> runTextEntry(const IText&, const IRECT&, const std::string&, int) override {
    return std::nullopt;
  }
  bool runMessageBox(const std::string&, const std::string&) override { return false; }
  std::string runFileDialog(IFileDialogRequest&) override { return {}; }

private:
  IGraphics& panel_;
  int offset_;
  std::function<void()> showBar_;
};

class MainWindow {
public:
  explicit MainWindow(StandaloneApp& app);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Opens the window centred on the screen; false when there is no display.
  bool open();
  // Runs until "Quit", the window's close button or stop().
  void run();
  // From any thread, also a signal handler; a menu or list open in a nested loop is dismissed.
  void stop();
  void close();

private:
  void carryOut(MenuBarSurface::Command command);
  void openDialog(IGraphics& surface, const char* title);
  void closeDialog();
  void handleOwnEvents();
  // Gives both surfaces the scale and the frame their size, the panel below the bar.
  void applyScale(double scale);
  void placeChildren();

  StandaloneApp& app_;
  Display* display_ = nullptr;
  unsigned long frame_ = 0;
  unsigned long cover_ = 0; // takes the mouse off the menu bar and panel while a dialog is open
  unsigned long deleteAtom_ = 0;
  int frameWidth_ = 0, frameHeight_ = 0; // the frame's size as last set or reported
  MenuBarSurface menuBar_;
  MenuBarRunner menuBarRunner_;
  IGraphicsX11 menuBarWindow_;
  IGraphicsX11 panelWindow_;
  PreferencesDialog preferences_;
  std::unique_ptr<PreferencesSurface> preferencesSurface_;
  std::unique_ptr<AboutSurface> aboutSurface_;
  std::unique_ptr<IGraphicsX11> dialogWindow_;
  std::atomic<IGraphicsX11*> dialogToStop_{nullptr};
  std::atomic<bool> stopRequested_{false};
  bool quit_ = false;
  LinkStatusPrinter linkStatus_;
  NoAudioNotice* noAudio_; // on the panel, which owns it
};
