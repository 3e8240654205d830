// The drag-and-drop overlay over the whole panel. The envelope and LFO selectors show it while
// the pointer is over their selected item; the user then drags a chip of that source onto a
// modulation slot's square, which assigns the source to the slot. The overlay hides itself when
// the pointer leaves the item without a press, and after every release.
#pragma once

#include "kit/IControl.h"

#include <array>
#include <cstdint>

class IModDragDrop : public IControl {
public:
  static constexpr int kTargetCount = 20;
  // Target t is the square of routing destination t / 2, slot t % 2 + 1. The oscillator 1
  // pulse-width slots (targets 12 and 13) have no box: one square sits in the panel's top-left
  // corner, the other off the panel.
  static constexpr std::array<IRECT, kTargetCount> kTargets = {{
      {186, 87, 201, 102},  {205, 87, 220, 102},  {186, 255, 201, 270}, {205, 255, 220, 270},
      {186, 379, 201, 394}, {205, 379, 220, 394}, {244, 87, 259, 102},  {263, 87, 278, 102},
      {244, 255, 259, 270}, {263, 255, 278, 270}, {244, 379, 259, 394}, {263, 379, 278, 394},
      {0, 0, 15, 15},       {1000, 1000, 1015, 1015}, {452, 254, 467, 269}, {471, 254, 486, 269},
      {508, 254, 523, 269}, {527, 254, 542, 269}, {737, 110, 752, 125}, {756, 110, 771, 125},
  }};

  IModDragDrop(IPlugBase& plug, IRECT rect, uint8_t* dragHideRequest, int32_t* dragOverlayIndex,
               IRECT* dragSourceRect, int32_t* dragSourceIndex);

  void onMouseDown(int x, int y, const IMouseMod& mod) override;
  void onMouseUp(int x, int y, const IMouseMod& mod) override;
  void onMouseDrag(int x, int y, int dx, int dy, const IMouseMod& mod) override;
  void onMouseOver(int x, int y, const IMouseMod& mod) override;
  void draw(IGraphics& graphics) override;

  // The last target containing the point, or -1.
  static int targetAt(int x, int y);
  // The routing source parameter target t assigns.
  static int targetSourceParam(int target);

  bool dragging() const { return dragging_; }
  int targetUnderChip() const { return target_; }
  const IRECT& chip() const { return chip_; }
  IColor chipColor() const { return chipColor_; }

private:
  void dragTo(int x, int y);

  IRECT chip_{0, 0, 15, 15};
  IColor chipColor_;
  bool dragging_ = false;
  int target_ = -1;
  uint8_t* dragHideRequest_;
  int32_t* dragOverlayIndex_;
  IRECT* dragSourceRect_;
  int32_t* dragSourceIndex_;
};
