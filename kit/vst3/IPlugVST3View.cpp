#include "kit/vst3/IPlugVST3View.h"

#include "kit/IGraphics.h"
#include "kit/IUtf8.h"
#include "kit/vst3/IPlugVST3.h"
#include "kit/x11/IGraphicsX11.h"

#include <algorithm>
#include <cmath>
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
  if (obj && sameId(iid, IPlugViewContentScaleSupport::iid)) {
    addRef();
    *obj = static_cast<IPlugViewContentScaleSupport*>(this);
    return kResultOk;
  }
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
  if (!runLoop_ || !window->openWindow(reinterpret_cast<unsigned long>(parent), "Ostrel", hostScale_)) {
    close();
    return kResultFalse;
  }
  window_ = std::move(window);
  askHostForSize();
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
  askHostForSize();
  window_->onTimer();
  owner_.flushHostNotifications();
}

tresult IPlugVST3View::getSize(ViewRect* size) {
  if (!size) return kInvalidArgument;
  *size = ViewRect{0, 0, graphics_.pixelWidth(), graphics_.pixelHeight()};
  sizedScale_ = graphics_.scale(); // the host knows this size now
  return kResultOk;
}

tresult IPlugVST3View::onKeyDown(char16 key, int16_t, int16_t) {
  if (key < 0x20 || key == 0x7F || (key >= 0xD800 && key < 0xE000)) return kResultFalse;
  return graphics_.onKeyDown(IKeyPress::typed(utf8::encode(key))) ? kResultTrue : kResultFalse;
}

double IPlugVST3View::fittingScale(int width, int height) const {
  return std::clamp(std::min(double(width) / graphics_.width(), double(height) / graphics_.height()),
                    IGraphics::kMinScale, IGraphics::kMaxScale);
}

// Hosts call it also before attached (the surface then opens at that scale) and with the size
// they were just asked for.
tresult IPlugVST3View::onSize(ViewRect* newSize) {
  if (!newSize) return kInvalidArgument;
  int width = newSize->right - newSize->left, height = newSize->bottom - newSize->top;
  if (width <= 0 || height <= 0) return kInvalidArgument;
  if (width == graphics_.pixelWidth() && height == graphics_.pixelHeight()) {
    sizedScale_ = graphics_.scale();
    return kResultOk;
  }
  graphics_.setScale(fittingScale(width, height));
  sizedScale_ = graphics_.scale();
  if (!window_) hostScale_ = graphics_.scale(); // the window opens at the size the host gave
  return kResultOk;
}

// The nearest size with the panel's aspect ratio within the scale limits.
tresult IPlugVST3View::checkSizeConstraint(ViewRect* rect) {
  if (!rect) return kInvalidArgument;
  double scale = fittingScale(rect->right - rect->left, rect->bottom - rect->top);
  rect->right = rect->left + static_cast<int32_t>(std::lround(graphics_.width() * scale));
  rect->bottom = rect->top + static_cast<int32_t>(std::lround(graphics_.height() * scale));
  return kResultTrue;
}

tresult IPlugVST3View::setContentScaleFactor(float factor) {
  if (!std::isfinite(factor) || factor <= 0.0f) return kInvalidArgument;
  hostScale_ = std::clamp(double(factor), IGraphics::kMinScale, IGraphics::kMaxScale);
  if (graphics_.chosenScale() <= 0.0) graphics_.setScale(hostScale_);
  return kResultOk;
}

// From the host's own thread (attached and the timer), as hosts expect resizeView. A host that
// refuses leaves the panel at the new scale inside the old size.
void IPlugVST3View::askHostForSize() {
  if (!frame_ || graphics_.scale() == sizedScale_) return;
  sizedScale_ = graphics_.scale();
  ViewRect rect{0, 0, graphics_.pixelWidth(), graphics_.pixelHeight()};
  frame_->resizeView(this, &rect);
}

tresult IPlugVST3View::setFrame(IPlugFrame* frame) {
  if (frame == frame_) return kResultOk;
  if (frame) frame->addRef();
  if (frame_) frame_->release();
  frame_ = frame;
  return kResultOk;
}
