// The editor in an X window on a private Xvfb server: it opens at the panel's size, a click from
// xdotool toggles a switch, and the window shows what the headless surface renders.
#include "PanelFixture.h"

#include "kit/x11/IGraphicsX11.h"

#include <gtest/gtest.h>
// Xlib's macros (None, Bool, Status) must come after GoogleTest.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

namespace {
using namespace std::chrono_literals;

// An Xvfb server on the first free display number from a per-process start.
class Xvfb {
public:
  Xvfb() {
    for (int attempt = 0; attempt < 20 && name_.empty(); ++attempt) {
      std::string display = ":" + std::to_string(100 + (getpid() + 7 * attempt) % 400);
      std::string lock = "/tmp/.X" + display.substr(1) + "-lock";
      if (access(lock.c_str(), F_OK) == 0) continue;
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      const char* argv[] = {"Xvfb", display.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr};
      pid_t pid;
      int failed = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
      posix_spawn_file_actions_destroy(&actions);
      if (failed) return;
      for (int wait = 0; wait < 100; ++wait) {
        if (Display* d = XOpenDisplay(display.c_str())) {
          XCloseDisplay(d);
          pid_ = pid;
          name_ = display;
          break;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) break; // that display was taken
        std::this_thread::sleep_for(50ms);
      }
      if (name_.empty() && waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    }
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

private:
  pid_t pid_ = -1;
  std::string name_;
};

class WatchedPlug : public PanelTestPlug {
public:
  void onParamChange(int index) override {
    PanelTestPlug::onParamChange(index);
    if (index == param::kFilterKeyFollow) keyFollowChanged.store(true);
  }
  std::atomic<bool> keyFollowChanged{false};
};

template <class Condition> bool waitFor(Condition condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}
} // namespace

TEST(X11Window, OpensClicksASwitchAndShowsTheHeadlessRendering) {
  XInitThreads();
  Xvfb server;
  ASSERT_FALSE(server.name().empty()) << "no Xvfb server could be started";
  setenv("DISPLAY", server.name().c_str(), 1);

  constexpr unsigned kLogoSeed = 11;
  std::srand(kLogoSeed);
  WatchedPlug plug;
  IGraphics graphics(plug);
  EditorState state;
  buildEditor(plug, graphics, state);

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
  ASSERT_TRUE(waitFor([&] { return windowId.load() != 0; }));
  Window window = windowId.load();
  XWindowAttributes attributes{};
  ASSERT_TRUE(waitFor([&] {
    XGetWindowAttributes(display, window, &attributes);
    return attributes.map_state == IsViewable;
  }));
  EXPECT_EQ(attributes.width, 800);
  EXPECT_EQ(attributes.height, 509);

  // "Filter Key-Follow": its hit square is (389, 319) to (409, 339). The pointer then leaves
  // the switch so that it is drawn without its hover tint.
  std::string id = std::to_string(window);
  std::string command = "xdotool mousemove --sync --window " + id + " 399 329 click 1 mousemove --sync --window " + id +
                        " 790 3";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(waitFor([&] { return plug.keyFollowChanged.load(); }));
  int settled = ticks.load() + 10;
  ASSERT_TRUE(waitFor([&] { return ticks.load() >= settled; }));

  XImage* image = XGetImage(display, window, 0, 0, 800, 509, AllPlanes, ZPixmap);
  stop.store(true);
  ui.join();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(plug.getParam(param::kFilterKeyFollow)->value(), 1.0);

  // The same panel in the same state, rendered without a window.
  std::srand(kLogoSeed);
  PanelTestPlug reference;
  reference.getParam(param::kFilterKeyFollow)->set(1.0);
  IGraphics headless(reference);
  EditorState referenceState;
  buildEditor(reference, headless, referenceState);
  IGraphicsHeadless surface(headless);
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
