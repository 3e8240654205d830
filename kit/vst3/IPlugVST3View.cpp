#include "kit/vst3/IPlugVST3View.h"

#include "kit/IGraphics.h"
#include "kit/vst3/IPlugVST3.h"
#include "kit/x11/IGraphicsX11.h"

#include <cstring>

using namespace vst3;

IPlugVST3View::IPlugVST3View(IPlugVST3& owner, IGraphics& graphics) : owner_(owner), graphics_(graphics) {
  owner_.addRef();
}

IPlugVST3View::~IPlugVST3View() {
  close();
  setFrame(nullptr);
  owner_.release();
}

tresult IPlugVST3View::queryInterface(const char* iid, void** obj) {
  return answerQuery<IPlugView>(this, iid, obj);
}

uint32_t IPlugVST3View::addRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t IPlugVST3View::release() {
  uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

void IPlugVST3View::XEvents::onFDIsSet(int) {
  if (view_.window_) view_.window_->processEvents();
}

tresult IPlugVST3View::isPlatformTypeSupported(const char* type) {
  return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

// The run loop comes from the frame where hosts offer it, else from the host's context. Without
// one the window could neither redraw nor take events, so the view is not shown.
tresult IPlugVST3View::attached(void* parent, const char* type) {
  if (!parent || isPlatformTypeSupported(type) != kResultTrue) return kInvalidArgument;
  if (window_ || !owner_.claimEditor(this)) return kResultFalse;
  runLoop_ = queryAs<IRunLoop>(frame_);
  if (!runLoop_ && (runLoop_ = owner_.hostRunLoop())) runLoop_->addRef();
  auto window = std::make_unique<IGraphicsX11>(graphics_);
  if (!runLoop_ || !window->openWindow(reinterpret_cast<unsigned long>(parent))) {
    close();
    return kResultFalse;
  }
  window_ = std::move(window);
  runLoop_->registerTimer(&timer_, static_cast<uint64_t>(1000 / graphics_.fps()));
  if (int fd = window_->connectionFd(); fd >= 0) runLoop_->registerEventHandler(&events_, fd);
  return kResultOk;
}

// Hosts remove views with or without their frame still set: the run loop kept at attach is the
// one to unregister from.
tresult IPlugVST3View::removed() {
  close();
  return kResultOk;
}

void IPlugVST3View::close() {
  if (runLoop_) {
    if (window_) {
      runLoop_->unregisterTimer(&timer_);
      if (window_->connectionFd() >= 0) runLoop_->unregisterEventHandler(&events_);
    }
    runLoop_->release();
    runLoop_ = nullptr;
  }
  if (window_) {
    window_->closeWindow();
    window_.reset();
  }
  owner_.releaseEditor(this);
}

// Some hosts never report the connection as readable, so the timer takes pending events too.
void IPlugVST3View::onTimer() {
  if (!window_) return;
  window_->processEvents();
  window_->onTimer();
  owner_.flushHostNotifications();
}

tresult IPlugVST3View::getSize(ViewRect* size) {
  if (!size) return kInvalidArgument;
  *size = ViewRect{0, 0, graphics_.pixelWidth(), graphics_.pixelHeight()};
  return kResultOk;
}

tresult IPlugVST3View::onSize(ViewRect* newSize) { return newSize ? kResultOk : kInvalidArgument; }

tresult IPlugVST3View::checkSizeConstraint(ViewRect* rect) {
  if (!rect) return kInvalidArgument;
  rect->right = rect->left + graphics_.width();
  rect->bottom = rect->top + graphics_.height();
  return kResultTrue;
}

tresult IPlugVST3View::setFrame(IPlugFrame* frame) {
  if (frame == frame_) return kResultOk;
  if (frame) frame->addRef();
  if (frame_) frame_->release();
  frame_ = frame;
  return kResultOk;
}
