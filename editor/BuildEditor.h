// Builds the editor's fixed 800 x 509 panel: 92 controls attached in drawing order (the link's
// status last).
#pragma once

#include "editor/EditorState.h"

class IGraphics;
class Vandrel;

namespace panel {
// Control indices the rest of the program and the tests rely on.
constexpr int kControlCount = 92;
constexpr int kOverlayIndex = 90;
constexpr int kLinkStatusIndex = 91;
} // namespace panel

// Builds the whole panel on graphics, attaches graphics to plug as its editor and fills state's
// static images and drag overlay index. Called once by the plug-in's constructor, after the
// parameters are declared; the controls read the plug-in's presets, tuner, recorder and waves.
void buildEditor(Vandrel& plug, IGraphics& graphics, EditorState& state);
