// The editor view a host embeds: the plug-in's drawing surface in an X11 child window of the
// host's window, redrawn by a timer and fed its X events through the host's run loop. Creating a
// view costs nothing; the window exists only between attached() and removed(). The view is
// resizable with the panel's aspect ratio: a size the host gives sets the surface's scale, and a
// zoom the user picks on the panel asks the host for the new size.
#pragma once

#include "kit/vst3/VstPlugView.h"
#include "kit/vst3/VstRunLoop.h"

#include <atomic>
#include <memory>

class IGraphics;
class IGraphicsX11;
class IPlugVST3;

class IPlugVST3View final : public vst3::IPlugView, public vst3::IPlugViewContentScaleSupport {
public:
  // Holds a reference to the controller for its whole life. Starts with one reference.
  IPlugVST3View(IPlugVST3& owner, IGraphics& graphics);
  ~IPlugVST3View();
  IPlugVST3View(const IPlugVST3View&) = delete;
  IPlugVST3View& operator=(const IPlugVST3View&) = delete;

  vst3::tresult queryInterface(const char* iid, void** obj) override;
  uint32_t addRef() override;
  uint32_t release() override;

  vst3::tresult isPlatformTypeSupported(const char* type) override;
  vst3::tresult attached(void* parent, const char* type) override;
  vst3::tresult removed() override;
  vst3::tresult onWheel(float) override { return vst3::kResultFalse; }
  // Keys the host passes on: a character goes to the panel, and is answered as taken only when the
  // panel used it, so the host keeps every other.
  vst3::tresult onKeyDown(vst3::char16 key, int16_t keyCode, int16_t modifiers) override;
  vst3::tresult onKeyUp(vst3::char16, int16_t, int16_t) override { return vst3::kResultFalse; }
  vst3::tresult getSize(vst3::ViewRect* size) override;
  vst3::tresult onSize(vst3::ViewRect* newSize) override;
  vst3::tresult onFocus(vst3::TBool) override { return vst3::kResultOk; }
  vst3::tresult setFrame(vst3::IPlugFrame* frame) override;
  vst3::tresult canResize() override { return vst3::kResultTrue; }
  vst3::tresult checkSizeConstraint(vst3::ViewRect* rect) override;
  // The host's scale, used while the user has chosen none.
  vst3::tresult setContentScaleFactor(float factor) override;

  bool isOpen() const { return window_ != nullptr; }

private:
  // Handlers registered with the host's run loop: the same objects on register and unregister.
  // They live inside the view, which unregisters them before it goes.
  class RedrawTimer : public vst3::ITimerHandler {
  public:
    explicit RedrawTimer(IPlugVST3View& view) : view_(view) {}
    vst3::tresult queryInterface(const char* iid, void** obj) override { return vst3::answerQuery(this, iid, obj); }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    void onTimer() override { view_.onTimer(); }

  private:
    IPlugVST3View& view_;
  };
  class XEvents : public vst3::IEventHandler {
  public:
    explicit XEvents(IPlugVST3View& view) : view_(view) {}
    vst3::tresult queryInterface(const char* iid, void** obj) override { return vst3::answerQuery(this, iid, obj); }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    void onFDIsSet(int) override;

  private:
    IPlugVST3View& view_;
  };

  void onTimer();
  void close();
  // The largest scale at which the panel fits width x height, within the surface's limits.
  double fittingScale(int width, int height) const;
  // Asks the host for the image's size when the surface's scale changed from what the host knows.
  void askHostForSize();

  IPlugVST3& owner_;
  IGraphics& graphics_;
  std::atomic<uint32_t> refs_{1};
  vst3::IPlugFrame* frame_ = nullptr;
  double hostScale_ = 0.0; // from setContentScaleFactor; 0 until a host sets one
  double sizedScale_ = 0.0; // the scale of the size the host last gave or was asked for
  vst3::IRunLoop* runLoop_ = nullptr; // the loop the handlers are registered with
  std::unique_ptr<IGraphicsX11> window_;
  RedrawTimer timer_{*this};
  XEvents events_{*this};
};
