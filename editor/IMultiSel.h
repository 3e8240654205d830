// A row of items choosing one value of a parameter: separate rounded boxes, or one segmented bar
// (joined). The envelope and LFO selectors also offer their selected item as the source of a
// modulation drag, and mirror the chosen unit's parameters into the display parameters.
#pragma once

#include "kit/IControl.h"

#include <cstdint>
#include <vector>

class IMultiSel : public IControl {
public:
  // The four drag pointers are null for a plain selector.
  IMultiSel(IPlugBase& plug, IRECT rect, int paramIdx, int count, int itemWidth, int itemHeight,
            const char* const* texts, IColor color, IRECT* dragSourceRect, int32_t* dragOverlayIndex,
            uint8_t* dragHideRequest, int32_t* dragSourceIndex, bool joined);

  void onMouseDown(int x, int y, const IMouseMod& mod) override;
  void onMouseOver(int x, int y, const IMouseMod& mod) override;
  void onMouseOut() override;
  void draw(IGraphics& graphics) override;

  int selectedItem() const;
  const IRECT& itemBox(int i) const { return boxes_[i]; }
  bool dragReady() const { return dragReady_; }

private:
  void mirrorSelection(int item);

  int count_, itemWidth_, itemHeight_;
  std::vector<const char*> texts_;
  bool joined_;
  IColor color_, greyHover_, grey_;
  std::vector<IRECT> boxes_, textRects_;
  std::vector<uint8_t> hover_;
  IRECT firstStrip_, lastStrip_;
  IRECT* dragSourceRect_;
  int32_t* dragOverlayIndex_;
  uint8_t* dragHideRequest_;
  int32_t* dragSourceIndex_;
  bool hasDrag_;
  bool dragReady_ = false;
};
