// The kit's control base classes: IControl (a rectangle of the panel, optionally bound to a
// parameter), IKnobControl (drag and wheel change the value) and IPanelControl (a filled area).
#pragma once

#include "kit/IGraphicsTypes.h"
#include "kit/IKeyPress.h"

#include <string>

class IGraphics;
class IPlugBase;

class IControl {
public:
  IControl(IPlugBase& plug, IRECT rect, int paramIdx = -1, IChannelBlend blend = {});
  virtual ~IControl() = default;
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // Mouse events; the surface decides which control receives each (IGraphics).
  virtual void onMouseDown(int x, int y, const IMouseMod& mod) {}
  virtual void onMouseUp(int x, int y, const IMouseMod& mod) {}
  virtual void onMouseDrag(int x, int y, int dx, int dy, const IMouseMod& mod) {}
  virtual void onMouseDblClick(int x, int y, const IMouseMod& mod) {}
  virtual void onMouseWheel(int x, int y, const IMouseMod& mod, int d) {}
  virtual void onMouseOver(int x, int y, const IMouseMod& mod) {}
  virtual void onMouseOut() {}
  // A key pressed while the pointer is over the control; true when the control took it.
  virtual bool onKeyDown(const IKeyPress& key) { return false; }

  virtual void draw(IGraphics& graphics) {}
  // The text the user confirmed in a text-entry box this control opened.
  virtual void textFromTextEntry(const std::string& text) {}
  // The kit pushes the bound parameter's normalised value; the first push sets the default.
  virtual void setValueFromPlug(double normalized);
  virtual void hide(bool hidden);
  virtual void grayOut(bool grayed);
  virtual bool isHit(int x, int y) const { return targetRect_.contains(x, y); }
  // Clamps the value, marks the control dirty and, with push, gives the value to the plug-in
  // through the editor path (set normalised, inform the host, notify).
  virtual void setDirty(bool pushToPlug = true);
  virtual void setClean() { dirty_ = false; }
  virtual bool isDirty() const { return dirty_; }

  IPlugBase& plug() const { return plug_; }
  const IRECT& rect() const { return rect_; }
  const IRECT& targetRect() const { return targetRect_; }
  int paramIdx() const { return paramIdx_; }
  double value() const { return value_; }
  void setValue(double normalized) { value_ = normalized; }
  double defaultValue() const { return defaultValue_; }
  bool isHidden() const { return hidden_; }
  bool isGrayed() const { return grayed_; }
  bool dblAsSingleClick() const { return dblAsSingleClick_; }
  const IText& text() const { return text_; }
  // Asks, while drawing, for one more redraw at the next tick.
  void redrawAgain() { dirty_ = true; }

  // Set by the surface when the control is attached.
  IGraphics* graphics() const { return graphics_; }
  void setGraphics(IGraphics* graphics) { graphics_ = graphics; }
  // Pushes the bound parameter's value into the control when it changed since the last look,
  // whoever changed it (host, preset, another control).
  void followParameter();

protected:
  IPlugBase& plug_;
  IRECT rect_;
  IRECT targetRect_;
  int paramIdx_;
  double value_ = 0.0;
  double defaultValue_ = -1.0;
  double clampLo_ = 0.0, clampHi_ = 1.0;
  bool dirty_ = true;
  bool hidden_ = false;
  bool grayed_ = false;
  bool dblAsSingleClick_ = false;
  IChannelBlend blend_;
  IText text_;
  IGraphics* graphics_ = nullptr;

private:
  double paramSeen_;
};

// Drag and wheel change the normalised value and push it to the plug-in.
class IKnobControl : public IControl {
public:
  enum class Direction { vertical, horizontal };
  IKnobControl(IPlugBase& plug, IRECT rect, int paramIdx, Direction direction = Direction::vertical,
               double gearing = 4.0)
      : IControl(plug, rect, paramIdx), direction_(direction), gearing_(gearing) {}

  void onMouseDrag(int x, int y, int dx, int dy, const IMouseMod& mod) override;
  void onMouseWheel(int x, int y, const IMouseMod& mod, int d) override;
  double gearing() const { return gearing_; }

protected:
  Direction direction_;
  double gearing_;
};

// Fills its rectangle with one colour (the panel background).
class IPanelControl : public IControl {
public:
  IPanelControl(IPlugBase& plug, IRECT rect, IColor color) : IControl(plug, rect), color_(color) {}
  void draw(IGraphics& graphics) override;

private:
  IColor color_;
};
