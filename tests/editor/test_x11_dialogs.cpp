// Dialogs in an X window on a private Xvfb server, driven by xdotool: a click opens a popup menu
// whose choice (by click or by keys) reaches the parameter, text typed into the preset line's
// text entry renames the preset, and a window closed while a menu is open dismisses the menu.
#include "PanelFixture.h"

#include "kit/IPopupMenu.h"
#include "kit/IPopupMenuLayer.h"
#include "kit/x11/IGraphicsX11.h"
#include "presets/PresetBank.h"

#include <gtest/gtest.h>
// Xlib's macros (None, Bool, Status) must come after GoogleTest.
#include "tests/XvfbServer.h"
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {
using namespace std::chrono_literals;

// A control that offers its parameter's texts in a menu, as a drop-down list does.
class ChoiceMenu : public IControl {
public:
  ChoiceMenu(IPlugBase& plug, IRECT rect, int paramIdx) : IControl(plug, rect, paramIdx) {}
  void onMouseDown(int, int, const IMouseMod&) override {
    IParam& param = *plug_.getParam(paramIdx_);
    IPopupMenu menu;
    for (const auto& [value, text] : param.displayTexts())
      menu.addItem(text, value == param.intValue() ? IPopupMenu::kChecked : IPopupMenu::kNoFlags);
    opened.fetch_add(1);
    int chosen = graphics()->createIPopupMenu(menu, rect_);
    lastChoice.store(chosen);
    answered.fetch_add(1);
    if (chosen < 0) return;
    value_ = param.toNormalized(chosen);
    setDirty(true);
  }
  std::atomic<int> opened{0}, answered{0}, lastChoice{-2};
};

class GlideWatch : public PanelTestPlug {
public:
  void onParamChange(int index) override {
    PanelTestPlug::onParamChange(index);
    if (index == param::kGlideMode) glideMode.store(getParam(index)->intValue());
  }
  std::atomic<int> glideMode{-1};
};

bool xdotool(const std::string& arguments) { return std::system(("xdotool " + arguments).c_str()) == 0; }

constexpr IRECT kMenuControl{600, 300, 700, 316};
// The centre of menu item i, for a menu that opens below kMenuControl.
std::string itemPoint(int i) {
  int y = kMenuControl.B + IPopupMenuLayer::kPadding + i * IPopupMenuLayer::kRowHeight + IPopupMenuLayer::kRowHeight / 2;
  return "650 " + std::to_string(y);
}
} // namespace

TEST(X11Dialogs, MenuChoicesReachTheParameterTypedTextRenamesThePresetClosingDismisses) {
  XInitThreads();
  Xvfb server;
  ASSERT_FALSE(server.name().empty()) << "no Xvfb server could be started";
  setenv("DISPLAY", server.name().c_str(), 1);

  PluginEnvironment environment("x11-dialogs");
  GlideWatch plug;
  IGraphics& graphics = attachEditor(plug).graphics;
  auto* menuControl = static_cast<ChoiceMenu*>(
      graphics.getControl(graphics.attachControl(std::make_unique<ChoiceMenu>(plug, kMenuControl, param::kGlideMode))));
  std::string nameBefore = plug.presets().currentName();

  std::atomic<unsigned long> windowId{0};
  std::atomic<bool> loopEnded{false}, closeRequested{false}, runnerRemoved{false};
  std::thread ui([&] {
    IGraphicsX11 window(graphics);
    if (!window.openWindow(0, "Ostrel")) return;
    windowId.store(window.windowId());
    window.runEventLoop();
    closeRequested.store(window.closeRequested());
    window.closeWindow();
    runnerRemoved.store(graphics.dialogRunner() == nullptr);
    loopEnded.store(true);
  });

  Display* display = XOpenDisplay(server.name().c_str());
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(waitFor([&] { return windowId.load() != 0; }, 5s));
  Window window = windowId.load();
  ASSERT_TRUE(waitFor([&] {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    return attributes.map_state == IsViewable;
  }, 5s));
  std::string at = "mousemove --sync --window " + std::to_string(window) + " ";

  // A click opens the menu, a click on "AlwC" (3) chooses it.
  ASSERT_TRUE(xdotool(at + "650 308 click 1"));
  ASSERT_TRUE(waitFor([&] { return menuControl->opened.load() == 1; }, 5s));
  ASSERT_TRUE(xdotool(at + itemPoint(3) + " click 1"));
  EXPECT_TRUE(waitFor([&] { return plug.glideMode.load() == 3; }, 5s));

  // Keys: the menu opens on the ticked item; Down moves to "AlwV" (4), Return chooses it.
  ASSERT_TRUE(xdotool(at + "650 308 click 1"));
  ASSERT_TRUE(waitFor([&] { return menuControl->opened.load() == 2; }, 5s));
  ASSERT_TRUE(xdotool("key Down Return"));
  EXPECT_TRUE(waitFor([&] { return plug.glideMode.load() == 4; }, 5s));

  // A right click on the preset name opens the text entry with the name selected; typing
  // replaces it and Return confirms.
  ASSERT_TRUE(xdotool(at + "380 30 click 3"));
  ASSERT_TRUE(xdotool("type --delay 30 'Night B\xC3\xA4sse'"));
  ASSERT_TRUE(xdotool("key Return"));
  // Events keep their order: once this choice arrives the rename has been handled.
  ASSERT_TRUE(xdotool(at + "650 308 click 1"));
  ASSERT_TRUE(waitFor([&] { return menuControl->opened.load() == 3; }, 5s));
  ASSERT_TRUE(xdotool(at + itemPoint(0) + " click 1"));
  EXPECT_TRUE(waitFor([&] { return plug.glideMode.load() == 0; }, 5s));

  // The window manager closes the window while a menu is open: the menu answers nothing and the
  // window's loop ends.
  ASSERT_TRUE(xdotool(at + "650 308 click 1"));
  ASSERT_TRUE(waitFor([&] { return menuControl->opened.load() == 4; }, 5s));
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &close);
  XFlush(display);
  EXPECT_TRUE(waitFor([&] { return loopEnded.load(); }, 5s));
  ui.join();
  XCloseDisplay(display);

  EXPECT_EQ(menuControl->answered.load(), 4);
  EXPECT_EQ(menuControl->lastChoice.load(), -1);
  EXPECT_TRUE(closeRequested.load());
  EXPECT_TRUE(runnerRemoved.load());
  EXPECT_EQ(plug.getParam(param::kGlideMode)->intValue(), 0);
  EXPECT_NE(nameBefore, "Night B\xC3\xA4sse");
  EXPECT_EQ(plug.presets().currentName(), "Night B\xC3\xA4sse");
}
