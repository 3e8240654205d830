// The editor in an X window on a private Xvfb server: it opens at the panel's size, a click from
// xdotool toggles a switch, and the window shows what the headless surface renders.
#include "PanelFixture.h"

#include "kit/x11/IGraphicsX11.h"

#include <gtest/gtest.h>
// Xlib's macros (None, Bool, Status) must come after GoogleTest.
#include "tests/XvfbServer.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {
using namespace std::chrono_literals;

class WatchedPlug : public PanelTestPlug {
public:
  void onParamChange(int index) override {
    PanelTestPlug::onParamChange(index);
    if (index == param::kFilterKeyFollow) keyFollowChanged.store(true);
  }
  std::atomic<bool> keyFollowChanged{false};
};

} // namespace

TEST(X11Window, OpensClicksASwitchAndShowsTheHeadlessRendering) {
  XInitThreads();
  Xvfb server;
  ASSERT_FALSE(server.name().empty()) << "no Xvfb server could be started";
  setenv("DISPLAY", server.name().c_str(), 1);

  constexpr unsigned kLogoSeed = 11;
  std::srand(kLogoSeed);
  PluginEnvironment environment("x11-window");
  WatchedPlug plug;
  IGraphics& graphics = attachEditor(plug).graphics;

  // The window and its event loop live on a thread of their own, as a user-interface thread.
  std::atomic<unsigned long> windowId{0};
  std::atomic<int> ticks{0};
  std::atomic<bool> stop{false};
  std::thread ui([&] {
    IGraphicsX11 window(graphics);
    if (!window.openWindow(0, "Ostrel")) return;
    windowId.store(window.windowId());
    while (!stop.load()) {
      window.processEvents();
      window.onTimer();
      ticks.fetch_add(1);
      std::this_thread::sleep_for(10ms);
    }
  });

  Display* display = XOpenDisplay(server.name().c_str());
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(waitFor([&] { return windowId.load() != 0; }, 5s));
  Window window = windowId.load();
  XWindowAttributes attributes{};
  ASSERT_TRUE(waitFor([&] {
    XGetWindowAttributes(display, window, &attributes);
    return attributes.map_state == IsViewable;
  }, 5s));
  EXPECT_EQ(attributes.width, 800);
  EXPECT_EQ(attributes.height, 509);

  // "Filter Key-Follow": its hit square is (389, 319) to (409, 339). The pointer then leaves
  // the switch so that it is drawn without its hover tint.
  std::string id = std::to_string(window);
  std::string command = "xdotool mousemove --sync --window " + id + " 399 329 click 1 mousemove --sync --window " + id +
                        " 790 3";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(waitFor([&] { return plug.keyFollowChanged.load(); }, 5s));
  int settled = ticks.load() + 10;
  ASSERT_TRUE(waitFor([&] { return ticks.load() >= settled; }, 5s));

  XImage* image = XGetImage(display, window, 0, 0, 800, 509, AllPlanes, ZPixmap);
  stop.store(true);
  ui.join();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(plug.getParam(param::kFilterKeyFollow)->value(), 1.0);

  // The same panel in the same state, rendered without a window.
  std::srand(kLogoSeed);
  PanelTestPlug reference;
  reference.getParam(param::kFilterKeyFollow)->set(1.0);
  IGraphicsHeadless surface(attachEditor(reference).graphics);
  surface.redrawAll();

  int differing = 0;
  for (int y = 0; y < 509; ++y)
    for (int x = 0; x < 800; ++x) {
      unsigned long shown = XGetPixel(image, x, y) & 0xFFFFFF;
      IColor c = surface.colorAt(x, y);
      unsigned long expected = (unsigned long)(c.R << 16 | c.G << 8 | c.B);
      differing += shown != expected;
    }
  EXPECT_EQ(differing, 0);
  XDestroyImage(image);
  XCloseDisplay(display);
}
