// A text-entry box over a rectangle, in the caller's text style: the initial text selected, a
// caret, typing and the editing keys. Enter, Tab or a click outside confirms; Escape cancels.
// The text never exceeds the maximum length in bytes, nor ends in half a character.
#pragma once

#include "kit/IDialogLayer.h"
#include "kit/ITextLine.h"

#include <optional>
#include <string>

class ITextEntryLayer : public IDialogLayer {
public:
  ITextEntryLayer(IGraphics& graphics, const IText& style, const IRECT& rect, const std::string& text, int maxLength);

  // The confirmed text; nothing while open and when cancelled.
  const std::optional<std::string>& result() const { return result_; }
  const ITextLine& line() const { return line_; }

  IRECT rect() const override { return rect_; }
  void draw(IGraphics& graphics) override;
  void onMouseDown(int x, int y, const IMouseMod& mod) override;
  void onMouseUp(int x, int y, const IMouseMod& mod) override;
  void onMouseDrag(int x, int y, const IMouseMod& mod) override;
  void onMouseDblClick(int x, int y, const IMouseMod& mod) override;
  void onKeyDown(const IKeyPress& key) override;

private:
  void confirm();

  IGraphics& graphics_;
  IText style_;
  IRECT rect_;
  ITextLine line_;
  double scrollX_ = 0.0;
  // A press inside the box starts a selection drag from where it placed the caret.
  bool dragging_ = false;
  std::size_t dragAnchor_ = 0;
  std::optional<std::string> result_;
};
