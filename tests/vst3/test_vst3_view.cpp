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
#include <memory>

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

int openDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST(Vst3View, EmbedsInTheHostsWindowAndClosesCleanlyAHundredTimes) {
  HostWindow host;
  ASSERT_TRUE(host.valid()) << "no Xvfb server could be started";

  RunLoop loop;
  HostContext context(loop);
  Frame frame(loop);
  auto* vst = new IPlugVST3(std::make_unique<PanelPlug>());
  IEditController* controller = vst;
  ASSERT_EQ(controller->initialize(&context), kResultOk);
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
  EXPECT_EQ(probe->canResize(), kResultFalse);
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

  controller->terminate();
  EXPECT_EQ(vst->release(), 0u);
  EXPECT_EQ(loop.refs, 1);
}

} // namespace
