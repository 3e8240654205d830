// The panel's palette and text styles.
#pragma once

#include "kit/IGraphicsTypes.h"

namespace panel {

constexpr IColor rgb(int r, int g, int b) { return {255, r, g, b}; }

constexpr IColor kWhite = rgb(255, 255, 255);
constexpr IColor kSlate = rgb(52, 73, 94);
constexpr IColor kInactiveGrey = rgb(39, 55, 71);
constexpr IColor kOsc1Yellow = rgb(255, 242, 0);
constexpr IColor kOsc2Crimson = rgb(237, 17, 100);
constexpr IColor kOsc3Cyan = rgb(0, 174, 239);
constexpr IColor kEnvelopePink = rgb(255, 123, 172);
constexpr IColor kLfoOrange = rgb(255, 147, 30);
constexpr IColor kFilterGold = rgb(255, 198, 11);
constexpr IColor kMasterGreen = rgb(57, 181, 74);
constexpr IColor kEffectsRed = rgb(237, 28, 36);
constexpr IColor kRoutingLime = rgb(178, 210, 53);
// Effects red a shade darker, for warnings written on the white panel: it reads at 4.5:1 there.
constexpr IColor kWarningRed = rgb(233, 28, 35);

// The colour half way to white, computed in single precision: (147, 155, 163) for inactive grey.
IColor hoverTint(IColor color);

// The contrast between two colours as the eye weighs it (WCAG's ratio, 1 to 21).
double contrastRatio(IColor a, IColor b);
// Text in a colour reads on a background from a contrast of 4.5:1.
constexpr double kReadableContrast = 4.5;
// The colour itself when it reads on the background, else the nearest mix of it towards white (on
// a dark background) or black (on a light one) that does: the text keeps its hue where it can.
IColor readableOn(IColor text, IColor background);

// Every control class starts from this style and replaces it.
IText defaultControlText();
// "Carlito" text of the given size, colour, style, alignment and quality.
IText carlito(int size, IColor color, IText::Style style, IText::Align align, IText::Quality quality);

} // namespace panel
