// The panel's background: logo, signal-flow arrows (the routing arrows follow the oscillator 3
// routing), the ten section panels and the 47 labels. A right click on it opens the zoom menu.
#pragma once

#include "editor/EditorState.h"
#include "kit/IControl.h"

#include <array>

class IBackground : public IControl {
public:
  static constexpr int kSectionCount = 10;
  static constexpr int kLabelCount = 47;

  struct Label {
    const char* text;
    IRECT rect;
  };

  IBackground(IPlugBase& plug, IRECT rect, const std::array<IBitmap, EditorState::kStaticImageCount>* images);

  void draw(IGraphics& graphics) override;
  void onMouseDown(int x, int y, const IMouseMod& mod) override;

  static const std::array<IRECT, EditorState::kStaticImageCount>& imagePlacements();
  static const std::array<IRECT, kSectionCount>& sectionPanels();
  static const std::array<Label, kLabelCount>& labels();

private:
  void drawImage(IGraphics& graphics, int image);

  int routingPowerParam_;
  int routingParam_;
  const std::array<IBitmap, EditorState::kStaticImageCount>* images_;
  IText whiteLabel_, slateLabel_;
};
