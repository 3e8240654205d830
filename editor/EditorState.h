// The editor's state kept in the plug-in object: the panel's static images, the drag-and-drop
// hand-over between the modulation-source selectors and the overlay, and the parameter last
// pressed in a knob, slider bank or value box. Touched only on the user-interface thread.
#pragma once

#include "kit/IGraphicsTypes.h"

#include <array>
#include <cstdint>

struct EditorState {
  // Logo, oscillator arrows, amplifier arrow, effect-chain arrow, oscillator 3 through,
  // routing on, oscillator 1 modulation, filter modulation.
  enum StaticImage { kLogo, kOscArrows, kVcaArrow, kFxArrows, kOsc3Thru, kRoutingOn, kOsc1Mod, kFiltMod, kStaticImageCount };
  std::array<IBitmap, kStaticImageCount> staticImages{};

  int32_t dragOverlayIndex = 0;
  uint8_t dragHideRequest = 0;
  IRECT dragSourceRect{};
  int32_t dragSourceIndex = 0;
  int32_t touchedParameter = 0;
};
