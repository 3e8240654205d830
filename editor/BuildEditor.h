// Builds the editor's fixed 800 x 509 panel: 93 controls attached in drawing order (the link's
// status and the tuning's status word last).
#pragma once

#include "core/EditorAccess.h"
#include "editor/EditorState.h"
#include "kit/IGraphics.h"

namespace panel {
// Control indices the rest of the program and the tests rely on.
constexpr int kControlCount = 93;
constexpr int kOverlayIndex = 90;
constexpr int kLinkStatusIndex = 91;
constexpr int kTuneStatusIndex = 92;
} // namespace panel

// The panel of one plug-in object: its drawing surface with the controls on it, and the state
// those controls share (declared first, so that it outlives them).
class VandrelPanel final : public EditorAccess::Editor {
public:
  explicit VandrelPanel(EditorAccess& access);
  EditorState state;
  IGraphics graphics;
};

// Builds the whole panel, attaches its surface to the plug-in object as the editor and hands the
// panel to it, which keeps it from then on. The shells call it once, right after creating the
// plug-in; the controls read the plug-in's presets, tuner, recorder and waves.
VandrelPanel& attachEditor(EditorAccess& access);
