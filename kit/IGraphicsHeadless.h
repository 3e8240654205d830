// The drawing surface without a window, for tests and tools: scripted mouse gestures, redraw
// ticks, pixel reads and the panel written to a PNG file.
#pragma once

#include "kit/IGraphics.h"

#include <string>

class IGraphicsHeadless {
public:
  static constexpr IMouseMod kLeft{true, false, false, false, false};

  explicit IGraphicsHeadless(IGraphics& graphics) : graphics_(graphics) {}

  IGraphics& graphics() const { return graphics_; }
  // One tick of the redraw timer; returns the area redrawn.
  IRECT tick() { return graphics_.redraw(); }
  // Marks every control dirty and redraws the whole panel.
  void redrawAll();
  bool writePng(const char* path) const;
  // The pixel at (x, y) of the last redraw's image (image pixels: panel pixels times the scale);
  // opaque black outside it.
  IColor colorAt(int x, int y) const;

  // Gestures as a window delivers them: the pointer moves to the point first.
  void moveTo(int x, int y, IMouseMod mod = {});
  void press(int x, int y, IMouseMod mod = kLeft);
  void release(int x, int y, IMouseMod mod = kLeft);
  void click(int x, int y, IMouseMod mod = kLeft);
  // Press, release, then the second press arrives as a double click, then its release.
  void doubleClick(int x, int y, IMouseMod mod = kLeft);
  // Press at (x0, y0), move in single-pixel steps to (x1, y1), release there.
  void drag(int x0, int y0, int x1, int y1, IMouseMod mod = kLeft);
  void wheel(int x, int y, int steps, IMouseMod mod = {});
  void leave() { graphics_.onMouseOut(); }
  // Keys: a named key, or text typed one character at a time.
  void key(IKeyPress::Key key, bool shift = false) { graphics_.onKeyDown(IKeyPress::named(key, shift)); }
  void type(const std::string& text);

private:
  IGraphics& graphics_;
  bool pressed_ = false;
};
