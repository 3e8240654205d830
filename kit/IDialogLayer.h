// A modal dialog drawn by the surface over its panel: while it is open the surface draws it on top
// and gives it every mouse and key event. The runner that opened it waits until it closes.
#pragma once

#include "kit/IGraphicsTypes.h"
#include "kit/IKeyPress.h"

class IGraphics;

class IDialogLayer {
public:
  virtual ~IDialogLayer() = default;

  // The area the layer covers; it paints all of it.
  virtual IRECT rect() const = 0;
  virtual void draw(IGraphics& graphics) = 0;

  virtual void onMouseDown(int x, int y, const IMouseMod& mod) {}
  virtual void onMouseUp(int x, int y, const IMouseMod& mod) {}
  virtual void onMouseDrag(int x, int y, const IMouseMod& mod) { onMouseOver(x, y, mod); }
  virtual void onMouseOver(int x, int y, const IMouseMod& mod) {}
  virtual void onMouseDblClick(int x, int y, const IMouseMod& mod) { onMouseDown(x, y, mod); }
  virtual void onMouseWheel(int x, int y, const IMouseMod& mod, int d) {}
  virtual void onKeyDown(const IKeyPress& key) {}

  bool isOpen() const { return open_; }
  // Closes the layer with the answer "dismissed" (no choice, cancel, No).
  void dismiss() { close(); }
  bool isDirty() const { return dirty_; }
  void setDirty() { dirty_ = true; }
  void setClean() { dirty_ = false; }

protected:
  void close() { open_ = false; }

private:
  bool open_ = true;
  bool dirty_ = true;
};
