// The look the kit's dialogs share: colours, the text style, and the parts every dialog draws
// (its frame, a push button, a single-line text field).
#pragma once

#include "kit/IGraphicsTypes.h"

#include <string>

class IGraphics;
class ITextLine;

namespace dialogStyle {
constexpr IColor kFace{255, 240, 240, 240};
constexpr IColor kFrame{255, 96, 96, 96};
constexpr IColor kText{255, 0, 0, 0};
constexpr IColor kGreyedText{255, 150, 150, 150};
constexpr IColor kHighlight{255, 51, 102, 204};
constexpr IColor kHighlightText{255, 255, 255, 255};
constexpr IColor kFieldFace{255, 255, 255, 255};
constexpr IColor kSelection{255, 173, 198, 238};
constexpr IColor kButtonFace{255, 225, 225, 225};
constexpr IColor kButtonPressed{255, 196, 196, 196};
constexpr IColor kCaptionFace{255, 70, 78, 89};
constexpr IColor kRefused{255, 200, 40, 40};
constexpr int kTextSize = 14;

// Carlito, the panel's font, at the dialogs' size, aligned near.
IText text(IColor color = kText, bool bold = false);
// A filled box with a one-pixel frame.
void drawFrame(IGraphics& graphics, const IRECT& rect, IColor face = kFace, IColor frame = kFrame);
void drawButton(IGraphics& graphics, const IRECT& rect, const std::string& label, bool pressed);
// The top of a text cell of style's size centred vertically in rect.
int centredTop(const IRECT& rect, int size = kTextSize);
// An editable line in rect: text scrolled horizontally by scrollX so the caret stays visible,
// the selection behind it, the caret when focused. Returns the scroll it used.
double drawTextLine(IGraphics& graphics, const IRECT& rect, const IText& style, const ITextLine& line, bool focused,
                    double scrollX);
// The byte offset in line nearest to x (panel pixels) for a line drawn in rect with scrollX.
std::size_t caretAt(IGraphics& graphics, const IRECT& rect, const IText& style, const ITextLine& line, double scrollX,
                    int x);
} // namespace dialogStyle
