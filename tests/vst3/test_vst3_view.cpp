// The editor view on a private Xvfb server: embedded as a child of a host's window, driven by the
// host's run loop, and opened and closed a hundred times in the orders hosts use without leaving a
// window, a run-loop registration, a connection or memory behind.
#include "VstTestHost.h"

#include "kit/IGraphics.h"
#include "kit/vst3/IPlugVST3.h"
#include "kit/vst3/VstPlugView.h"

#include <gtest/gtest.h>
// Xlib's macros (None, Bool, Status) must come after GoogleTest.
#include "HostWindow.h"

#include <filesystem>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace testhost;

namespace {

// A plug-in that owns its drawing surface, as the synthesizer does.
class PanelPlug : public IPlugBase {
public:
  PanelPlug() : IPlugBase(info()) {
    getParam(0)->initDouble("Level", 50.0, 0.0, 100.0, 0.01, "%");
    graphics = std::make_unique<IGraphics>(*this);
    graphics->attachPanelBackground(IColor{255, 40, 40, 48});
    graphics->attachToPlug();
  }
  ~PanelPlug() override { graphics.reset(); }
  static IPlugInfo info() {
    IPlugInfo info;
    info.paramCount = 1;
    return info;
  }
  void processDoubleReplacing(double**, double**, int) override {}
  std::unique_ptr<IGraphics> graphics;
};

class Frame final : public HostObject<IPlugFrame> {
public:
  explicit Frame(RunLoop& loop) : loop_(loop) {}
  tresult queryInterface(const char* iid, void** obj) override {
    if (sameId(iid, IRunLoop::iid)) return loop_.queryInterface(iid, obj);
    return HostObject<IPlugFrame>::queryInterface(iid, obj);
  }
  tresult resizeView(IPlugView*, ViewRect*) override { return kResultOk; }

private:
  RunLoop& loop_;
};

// A frame that resizes the view as asked, calling onSize in the same call as hosts must.
class ResizingFrame final : public HostObject<IPlugFrame> {
public:
  explicit ResizingFrame(RunLoop& loop) : loop_(loop) {}
  tresult queryInterface(const char* iid, void** obj) override {
    if (sameId(iid, IRunLoop::iid)) return loop_.queryInterface(iid, obj);
    return HostObject<IPlugFrame>::queryInterface(iid, obj);
  }
  tresult resizeView(IPlugView* view, ViewRect* size) override {
    asked.push_back(*size);
    return view->onSize(size);
  }
  std::vector<ViewRect> asked;

private:
  RunLoop& loop_;
};

// A host with a window on its own Xvfb server and a run loop, and the binding around a plug-in
// with a panel, initialised; terminated and released at the end, leaving no reference behind.
class Vst3View : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(host.valid()) << "no Xvfb server could be started";
    auto owned = std::make_unique<PanelPlug>();
    graphics = owned->graphics.get();
    vst = new IPlugVST3(std::move(owned));
    controller = vst;
    ASSERT_EQ(controller->initialize(&context), kResultOk);
  }
  void TearDown() override {
    if (!vst) return;
    controller->terminate();
    EXPECT_EQ(vst->release(), 0u);
    EXPECT_EQ(loop.refs, 1);
  }

  HostWindow host;
  RunLoop loop;
  HostContext context{loop};
  IGraphics* graphics = nullptr;
  IPlugVST3* vst = nullptr;
  IEditController* controller = nullptr;
};

int openDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST_F(Vst3View, EmbedsInTheHostsWindowAndClosesCleanlyAHundredTimes) {
  Frame frame(loop);
  const size_t hostTimers = loop.timers.size(); // the binding's own notification timer
  void* parent = host.parent();

  IPlugView* probe = controller->createView("editor");
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
  EXPECT_EQ(probe->isPlatformTypeSupported("HWND"), kResultFalse);
  EXPECT_EQ(probe->isPlatformTypeSupported(nullptr), kResultFalse);
  EXPECT_EQ(probe->attached(parent, "HWND"), kInvalidArgument);
  ViewRect size{};
  ASSERT_EQ(probe->getSize(&size), kResultOk);
  EXPECT_EQ(size.right - size.left, 800);
  EXPECT_EQ(size.bottom - size.top, 509);
  EXPECT_EQ(probe->canResize(), kResultTrue);
  EXPECT_EQ(probe->release(), 0u) << "a view that was never attached goes without trace";
  EXPECT_EQ(controller->createView("other"), nullptr);

  const int descriptors = openDescriptors();
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    IPlugView* view = controller->createView("editor");
    ASSERT_NE(view, nullptr);
    // Odd rounds: the run loop comes with a frame set before attaching. Even rounds: no frame
    // until afterwards, so the host context's run loop serves.
    bool withFrame = round % 2 == 1;
    if (withFrame) view->setFrame(&frame);
    ASSERT_EQ(view->attached(parent, "X11EmbedWindowID"), kResultOk);
    if (!withFrame) view->setFrame(&frame);
    EXPECT_EQ(host.children(), 1);
    EXPECT_EQ(loop.timers.size(), hostTimers + 1);
    EXPECT_EQ(loop.fds.size(), 1u);
    if (round == 0) {
      EXPECT_EQ(loop.timers.back().second, 40u) << "25 redraws a second";
      IPlugView* second = controller->createView("editor");
      EXPECT_EQ(second->attached(parent, "X11EmbedWindowID"), kResultFalse) << "one window at a time";
      second->release();
      EXPECT_EQ(view->attached(parent, "X11EmbedWindowID"), kResultFalse);
    }
    loop.fireFds();
    loop.fireTimers();
    // Some hosts clear the frame before removing the view, others after.
    if (round % 4 < 2) {
      view->setFrame(nullptr);
      EXPECT_EQ(view->removed(), kResultOk);
    } else {
      EXPECT_EQ(view->removed(), kResultOk);
      view->setFrame(nullptr);
    }
    EXPECT_EQ(host.children(), 0);
    EXPECT_EQ(loop.timers.size(), hostTimers);
    EXPECT_TRUE(loop.fds.empty());
    EXPECT_EQ(view->release(), 0u);
  }
  EXPECT_EQ(openDescriptors(), descriptors) << "every display connection was closed";
  EXPECT_EQ(frame.refs, 1);

  // A host that releases an attached view without removing it.
  IPlugView* forgotten = controller->createView(nullptr);
  ASSERT_EQ(forgotten->attached(parent, "X11EmbedWindowID"), kResultOk);
  forgotten->release();
  EXPECT_EQ(host.children(), 0);
  EXPECT_EQ(loop.timers.size(), hostTimers);
}

TEST_F(Vst3View, NegotiatesItsSizeKeepingThePanelsAspectRatio) {
  ResizingFrame frame(loop);
  IPlugView* view = controller->createView("editor");
  ASSERT_NE(view, nullptr);

  // The host's scale factor, set before attaching, gives the size the host asks for.
  IPlugViewContentScaleSupport* scaling = queryAs<IPlugViewContentScaleSupport>(view);
  ASSERT_NE(scaling, nullptr);
  EXPECT_EQ(scaling->setContentScaleFactor(1.5f), kResultOk);
  EXPECT_EQ(scaling->setContentScaleFactor(-1.0f), kInvalidArgument);
  scaling->release();
  ViewRect size{};
  ASSERT_EQ(view->getSize(&size), kResultOk);
  EXPECT_EQ(size.right - size.left, 1200);
  EXPECT_EQ(size.bottom - size.top, 764);

  // Sizes a host proposes while the user drags its window's corner.
  const struct {
    int width, height, keptWidth, keptHeight;
  } proposals[] = {
      {1000, 1000, 1000, 636}, // the width limits
      {2000, 509, 800, 509},   // the height limits
      {100, 100, 600, 382},    // no smaller than 75 %
      {5000, 5000, 2400, 1527}, // no larger than 300 %
  };
  for (const auto& p : proposals) {
    ViewRect rect{10, 20, 10 + p.width, 20 + p.height};
    ASSERT_EQ(view->checkSizeConstraint(&rect), kResultTrue);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right - rect.left, p.keptWidth) << p.width << " x " << p.height;
    EXPECT_EQ(rect.bottom - rect.top, p.keptHeight) << p.width << " x " << p.height;
  }

  view->setFrame(&frame);
  ASSERT_EQ(view->attached(host.parent(), "X11EmbedWindowID"), kResultOk);
  EXPECT_TRUE(frame.asked.empty()) << "the window opened at the size the host knows";
  EXPECT_EQ(host.childSize(), std::make_pair(1200, 764));

  // The host gives a size it negotiated: the panel redraws at its scale and the window follows.
  ViewRect given{0, 0, 1600, 1018};
  ASSERT_EQ(view->onSize(&given), kResultOk);
  EXPECT_DOUBLE_EQ(graphics->scale(), 2.0);
  loop.fireTimers();
  EXPECT_EQ(host.childSize(), std::make_pair(1600, 1018));

  // The user picks a zoom on the panel: the view asks the host for the size that shows it.
  graphics->chooseScale(1.25);
  loop.fireTimers();
  ASSERT_EQ(frame.asked.size(), 1u);
  EXPECT_EQ(frame.asked[0].right - frame.asked[0].left, 1000);
  EXPECT_EQ(frame.asked[0].bottom - frame.asked[0].top, 636);
  EXPECT_DOUBLE_EQ(graphics->scale(), 1.25);
  EXPECT_EQ(host.childSize(), std::make_pair(1000, 636));
  loop.fireTimers();
  EXPECT_EQ(frame.asked.size(), 1u) << "asked once";

  view->setFrame(nullptr);
  view->removed();
  EXPECT_EQ(view->release(), 0u);
}

// The view leaves the keyboard to the host: a click on the panel does not take the focus, the
// window takes no key presses, and keys the host passes on that the panel does not use come back
// as not taken, so the host's space bar and shortcuts keep working.
TEST_F(Vst3View, LeavesTheKeyboardToTheHost) {
  Frame frame(loop);
  IPlugView* view = controller->createView("editor");
  view->setFrame(&frame);
  ASSERT_EQ(view->attached(host.parent(), "X11EmbedWindowID"), kResultOk);
  host.takeFocus();

  std::string click = "xdotool mousemove --sync --window " + std::to_string(host.child()) + " 100 100 click 1";
  ASSERT_EQ(std::system(click.c_str()), 0);
  loop.fireFds();
  loop.fireTimers();
  EXPECT_EQ(host.focus(), host.window());
  EXPECT_FALSE(host.childSelectsKeys());
  for (char16 key : {char16(' '), char16('a'), char16(0x0D), char16(0)})
    EXPECT_EQ(view->onKeyDown(key, 0, 0), kResultFalse) << int(key);

  view->setFrame(nullptr);
  view->removed();
  view->release();
}

} // namespace
