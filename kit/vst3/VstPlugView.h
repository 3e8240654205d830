// The editor view and the host's frame around it.
#pragma once

#include "kit/vst3/VstBase.h"

namespace vst3 {

// The platform type string for isPlatformTypeSupported and attached. With this type, the parent
// passed to attached is an X11 window id.
constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

// Edges in pixels: the width is right - left and the height is bottom - top.
struct ViewRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

static_assert(sizeof(ViewRect) == 16);

// Declared ahead so that IPlugView::setFrame can name it before its definition.
class IPlugFrame;

// setFrame gives the view the host's frame, through which the view asks for a new size with
// resizeView. getSize, onSize and checkSizeConstraint pass sizes as ViewRects.
class IPlugView : public FUnknown {
public:
  static constexpr Tuid iid = makeTuid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
  virtual tresult isPlatformTypeSupported(const char* type) = 0;
  virtual tresult attached(void* parent, const char* type) = 0;
  virtual tresult removed() = 0;
  virtual tresult onWheel(float distance) = 0;
  virtual tresult onKeyDown(char16 key, int16_t keyCode, int16_t modifiers) = 0;
  virtual tresult onKeyUp(char16 key, int16_t keyCode, int16_t modifiers) = 0;
  virtual tresult getSize(ViewRect* size) = 0;
  virtual tresult onSize(ViewRect* newSize) = 0;
  virtual tresult onFocus(TBool state) = 0;
  virtual tresult setFrame(IPlugFrame* frame) = 0;
  virtual tresult canResize() = 0;
  virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
};

// Offered by views that draw at a host's scale factor; hosts may call it before or after attached.
class IPlugViewContentScaleSupport : public FUnknown {
public:
  static constexpr Tuid iid = makeTuid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
  virtual tresult setContentScaleFactor(float factor) = 0;
};

class IPlugFrame : public FUnknown {
public:
  static constexpr Tuid iid = makeTuid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
  virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

} // namespace vst3
