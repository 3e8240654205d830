/*
 * Draws the dialogs' shared parts: frames, buttons and a single-line text field. It also maps
 * pointer positions back to byte offsets in that field. drawTextLine() and caretAt() work from the
 * same padding and scroll value, so a click lands on the text drawn there. The caller keeps the
 * scroll that drawTextLine() returns and passes it to both functions on the next call.
 */
#include "kit/IDialogStyle.h"

#include "kit/IGraphics.h"
#include "kit/ITextLine.h"
#include "kit/IUtf8.h"

#include <cmath>
#include <cstring>

namespace dialogStyle {
namespace {
// Space between the field's left edge and its text, in pixels.
constexpr int kFieldPadding = 3;

double prefixWidth(IGraphics& graphics, const IText& style, const std::string& text, std::size_t bytes) {
  // Width of the first bytes of text. Callers pass caret and selection offsets here.
  return graphics.measureText(style, text.substr(0, bytes).c_str());
}
} // namespace

IText text(IColor color, bool bold) {
  IText style;
  std::strncpy(style.font, "Carlito", sizeof(style.font) - 1);
  style.size = kTextSize;
  style.color = color;
  style.style = bold ? IText::Style::bold : IText::Style::normal;
  style.align = IText::Align::near;
  style.quality = IText::Quality::antialiased;
  return style;
}

void drawFrame(IGraphics& graphics, const IRECT& rect, IColor face, IColor frame) {
  graphics.fillRect(face, rect);
  graphics.drawRect(frame, rect);
}

void drawButton(IGraphics& graphics, const IRECT& rect, const std::string& label, bool pressed) {
  drawFrame(graphics, rect, pressed ? kButtonPressed : kButtonFace);
  IText style = text();
  style.align = IText::Align::center;
  // The label is centred horizontally and, through centredTop(), vertically at the default text
  // size.
  graphics.drawText(style, label.c_str(), IRECT(rect.L, centredTop(rect), rect.R, rect.B));
}

// Integer halving: a rect with T = 10 and H = 30 at size 14 gives 10 + 8 = 18.
int centredTop(const IRECT& rect, int size) { return rect.T + (rect.H() - size) / 2; }

double drawTextLine(IGraphics& graphics, const IRECT& rect, const IText& style, const ITextLine& line, bool focused,
                    double scrollX) {
  IText near = style;
  near.align = IText::Align::near;
  near.orientation = 0;
  const std::string& content = line.text();
  double visible = rect.W() - 2.0 * kFieldPadding;
  double caretX = prefixWidth(graphics, near, content, line.caret());
  // A caret beyond the right edge scrolls so it sits on that edge. For example, with visible 94,
  // caret 120 and scroll 0, the scroll becomes 26.
  if (caretX - scrollX > visible) scrollX = caretX - visible;
  if (caretX < scrollX) scrollX = caretX;
  double full = graphics.measureText(near, content.c_str());
  // Keeps the scroll between 0 and the text width minus the visible width plus one pixel for the
  // caret, so text shorter than the field never scrolls.
  scrollX = std::max(0.0, std::min(scrollX, std::max(0.0, full - visible + 1.0)));

  double left = rect.L + kFieldPadding - scrollX;
  int top = centredTop(rect, near.size);
  // Clips the selection, text and caret to the field; popClip() below undoes it.
  graphics.pushClip(rect);
  if (line.hasSelection()) {
    double from = prefixWidth(graphics, near, content, line.selectionStart());
    double to = prefixWidth(graphics, near, content, line.selectionEnd());
    // Floor and ceil make the highlight cover any pixel the selection only partly touches.
    graphics.fillRect(kSelection, IRECT(static_cast<int>(std::floor(left + from)), top,
                                        static_cast<int>(std::ceil(left + to)), top + near.size));
  }
  graphics.drawText(near, content.c_str(), IRECT(static_cast<int>(std::round(left)), top, rect.R, rect.B));
  if (focused) {
    int x = static_cast<int>(std::round(left + caretX));
    graphics.drawLine(near.color, x, top, x, top + near.size - 1, false);
  }
  graphics.popClip();
  // Handed back so the next call starts from the same scroll and the text does not jump.
  return scrollX;
}

std::size_t caretAt(IGraphics& graphics, const IRECT& rect, const IText& style, const ITextLine& line, double scrollX,
                    int x) {
  IText near = style;
  near.align = IText::Align::near;
  const std::string& content = line.text();
  // Pointer position relative to where the first character is drawn, using the same padding and
  // scroll as drawTextLine().
  double target = x - (rect.L + kFieldPadding - scrollX);
  std::size_t best = 0;
  // Offset 0 is the starting candidate. The strict < below keeps the earlier offset when two are
  // equally near.
  double bestDistance = std::abs(target);
  // Tries only the offsets utf8::next() returns, ending at the text's end or when it returns 0.
  for (std::size_t pos = utf8::next(content, 0); pos <= content.size() && pos > 0; pos = utf8::next(content, pos)) {
    double distance = std::abs(target - prefixWidth(graphics, near, content, pos));
    if (distance < bestDistance) {
      best = pos;
      bestDistance = distance;
    }
    if (pos == content.size()) break;
  }
  return best;
}
} // namespace dialogStyle
