// The editor in an X window on a private Xvfb server: it opens at the panel's size times the
// desktop's scale, clicks and drags from xdotool reach the controls where they are drawn at every
// scale, and the window shows what the headless surface renders.
#include "PanelFixture.h"
#include "../support/PictureSimilarity.h"

#include "kit/x11/DesktopScale.h"
#include "kit/x11/IGraphicsX11.h"

#include <gtest/gtest.h>
// Xlib's macros (None, Bool, Status) must come after GoogleTest.
#include "tests/XvfbServer.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cairo.h>
#include <cmath>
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

// The window and its event loop on a thread of their own, as a user-interface thread: it opens
// the window, then handles events and ticks every 10 ms until stopped.
class WindowThread {
public:
  explicit WindowThread(IGraphics& graphics)
      : thread_([this, &graphics] {
          IGraphicsX11 window(graphics);
          if (!window.openWindow(0, "Ostrel")) return;
          windowId.store(window.windowId());
          while (!stop_.load()) {
            window.processEvents();
            window.onTimer();
            ticks.fetch_add(1);
            std::this_thread::sleep_for(10ms);
          }
        }) {}
  ~WindowThread() { stop(); }
  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

  std::atomic<unsigned long> windowId{0};
  std::atomic<int> ticks{0};

private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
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

  WindowThread ui(graphics);
  std::atomic<unsigned long>& windowId = ui.windowId;
  std::atomic<int>& ticks = ui.ticks;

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
  ui.stop();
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

TEST(DesktopScale, ComesFromXftDpiElseGdkScaleElse100Percent) {
  const struct {
    const char* resources;
    const char* gdkScale;
    double scale;
  } table[] = {
      {"Xft.antialias:\t1\nXft.dpi:\t192\n", "3", 2.0}, // Xft.dpi comes first
      {"Xft.dpi: 144", nullptr, 1.5},
      {"Xft.dpi:\t96\nXft.dpi:\t120\n", nullptr, 1.25}, // the last line wins
      {"Xft.dpi:\tlots\n", "2", 2.0},
      {"Xft.dpi:\t-96\n", nullptr, 1.0},
      {"*.dpi: 192\nXft.dpix: 192\n", nullptr, 1.0},
      {nullptr, "2", 2.0},
      {nullptr, "1.5x", 1.0},
      {nullptr, "0", 1.0},
      {"", "", 1.0},
      {nullptr, nullptr, 1.0},
  };
  for (const auto& row : table)
    EXPECT_DOUBLE_EQ(scaleFromDesktop(row.resources, row.gdkScale), row.scale)
        << (row.resources ? row.resources : "-") << " / " << (row.gdkScale ? row.gdkScale : "-");
}

namespace {
// The window's pixels as an image.
cairo_surface_t* windowImage(Display* display, Window window, int width, int height) {
  XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; image && y < height; ++y)
    for (int x = 0; x < width; ++x)
      reinterpret_cast<uint32_t*>(data + y * stride)[x] = static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
  if (image) XDestroyImage(image);
  cairo_surface_mark_dirty(surface);
  return surface;
}

bool xdotool(const std::string& arguments) { return std::system(("xdotool " + arguments).c_str()) == 0; }
} // namespace

// The desktop asks for 100 %, 150 % and 200 % (GDK_SCALE): the window opens at that size and
// shows the panel of the headless surface, a click at the scaled place of a switch presses it and
// a drag of a knob moves it by the same amount per panel pixel.
TEST(X11Window, EveryDesktopScaleShowsAndAnswersLikeTheSamePanel) {
  XInitThreads();
  Xvfb server("1920x1200x24");
  ASSERT_FALSE(server.name().empty()) << "no Xvfb server could be started";
  setenv("DISPLAY", server.name().c_str(), 1);
  Display* display = XOpenDisplay(server.name().c_str());
  ASSERT_NE(display, nullptr);

  std::srand(11);
  PluginEnvironment environment("x11-scales");
  PanelTestPlug reference;
  IGraphicsHeadless referenceSurface(attachEditor(reference).graphics);
  referenceSurface.redrawAll();
  const Grey expected = toPanelGrey(referenceSurface.graphics());

  double firstDragChange = 0.0;
  for (const char* gdkScale : {"1", "1.5", "2"}) {
    const double scale = std::atof(gdkScale);
    SCOPED_TRACE(gdkScale);
    setenv("GDK_SCALE", gdkScale, 1);
    std::srand(11);
    WatchedPlug plug;
    IGraphics& graphics = attachEditor(plug).graphics;
    // Read before the window's thread starts, which then writes it.
    const double before = plug.getParam(param::kFilterResonance)->getNormalized();
    WindowThread ui(graphics);
    std::atomic<unsigned long>& windowId = ui.windowId;
    std::atomic<int>& ticks = ui.ticks;
    ASSERT_TRUE(waitFor([&] { return windowId.load() != 0; }, 5s));
    const Window window = windowId.load();
    const std::string id = std::to_string(window);
    auto at = [&](int panelX, int panelY) {
      return std::to_string(int(panelX * scale + scale / 2)) + " " + std::to_string(int(panelY * scale + scale / 2));
    };
    auto settle = [&] {
      int settled = ticks.load() + 10;
      return waitFor([&] { return ticks.load() >= settled; }, 5s);
    };
    XWindowAttributes attributes{};
    ASSERT_TRUE(waitFor([&] {
      XGetWindowAttributes(display, window, &attributes);
      return attributes.map_state == IsViewable;
    }, 5s));
    EXPECT_EQ(attributes.width, std::lround(800 * scale));
    EXPECT_EQ(attributes.height, std::lround(509 * scale));
    ASSERT_TRUE(settle());

    cairo_surface_t* shown = windowImage(display, window, attributes.width, attributes.height);
    // Measured 0.96 to 0.94 at 150 % and 200 %; see PanelScale.EveryScaleShowsTheSamePanel.
    EXPECT_GT(structuralSimilarity(expected, toGrey(shown, scale, 800, 509)), 0.9);
    cairo_surface_destroy(shown);

    // "Filter Key-Follow" (hit square 389, 319 to 409, 339), pressed near its corner.
    ASSERT_TRUE(xdotool("mousemove --sync --window " + id + " " + at(390, 320) + " click 1"));
    // The window's thread writes the value: the flag its change raises orders the read after it.
    ASSERT_TRUE(waitFor([&] { return plug.keyFollowChanged.load(); }, 5s));
    EXPECT_EQ(plug.getParam(param::kFilterKeyFollow)->value(), 1.0);
    // "Res." dragged up by 30 panel pixels.
    ASSERT_TRUE(xdotool("mousemove --sync --window " + id + " " + at(524, 300) + " mousedown 1"));
    for (int step = 1; step <= 30; ++step)
      ASSERT_TRUE(xdotool("mousemove --sync --window " + id + " " + at(524, 300 - step)));
    ASSERT_TRUE(xdotool("mouseup 1"));
    ASSERT_TRUE(settle());
    const double change = plug.getParam(param::kFilterResonance)->getNormalized() - before;
    EXPECT_GT(change, 0.05);
    if (firstDragChange == 0.0) firstDragChange = change;
    EXPECT_NEAR(change, firstDragChange, 1e-9);

    ui.stop();
  }
  unsetenv("GDK_SCALE");
  XCloseDisplay(display);
}
