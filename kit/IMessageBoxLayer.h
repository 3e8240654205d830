// A modal message box centred on the panel: its caption, the text wrapped to the box, and "Yes"
// and "No" buttons. Enter answers Yes, Escape answers No.
#pragma once

#include "kit/IDialogLayer.h"

#include <string>
#include <vector>

class IMessageBoxLayer : public IDialogLayer {
public:
  static constexpr int kWidth = 360;
  static constexpr int kCaptionHeight = 24;
  static constexpr int kLineHeight = 18;
  static constexpr int kMargin = 12;
  static constexpr int kButtonWidth = 72;
  static constexpr int kButtonHeight = 24;

  IMessageBoxLayer(IGraphics& graphics, const std::string& text, const std::string& caption);

  bool answeredYes() const { return yes_; }
  const std::vector<std::string>& lines() const { return lines_; }
  IRECT yesRect() const;
  IRECT noRect() const;

  IRECT rect() const override { return rect_; }
  void draw(IGraphics& graphics) override;
  void onMouseDown(int x, int y, const IMouseMod& mod) override;
  void onMouseUp(int x, int y, const IMouseMod& mod) override;
  void onKeyDown(const IKeyPress& key) override;

private:
  void answer(bool yes);

  std::string caption_;
  std::vector<std::string> lines_;
  IRECT rect_;
  bool yes_ = false;
  // The button a press went down on (0 none, 1 Yes, 2 No): a click answers when the release
  // comes on the same button.
  int pressed_ = 0;
};

// text broken into lines no wider than width: at spaces and line breaks, inside words that are
// longer than a line.
std::vector<std::string> wrapText(IGraphics& graphics, const IText& style, const std::string& text, double width);
