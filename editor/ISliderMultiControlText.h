// A bank of five sliders (A, D, S, R, "Amt.") editing one page of envelope parameters; the page
// may follow a page-selector parameter. It sets its parameters directly: the host is not told.
#pragma once

#include "kit/IControl.h"

#include <array>
#include <vector>

class ISliderMultiControlText : public IKnobControl {
public:
  static constexpr int kSliders = 5;

  // params: one or more pages of five parameter indices, page-major. pageParam selects the
  // page (values 1 to 4), or -1 for a single page.
  ISliderMultiControlText(IPlugBase& plug, IRECT rect, std::vector<int> params, IColor color, const IText& text,
                          bool bipolar, int pageParam, int32_t* touchedParam);

  void onMouseDown(int x, int y, const IMouseMod& mod) override;
  void onMouseUp(int x, int y, const IMouseMod& mod) override;
  void onMouseDrag(int x, int y, int dx, int dy, const IMouseMod& mod) override;
  void onMouseDblClick(int x, int y, const IMouseMod& mod) override;
  void onMouseOver(int x, int y, const IMouseMod& mod) override;
  void onMouseOut() override;
  void draw(IGraphics& graphics) override;

  // The parameter slider i edits on the current page.
  int sliderParam(int i) const;
  // Slider i's letter, or its cut value text while hovered.
  void shownText(int i, char out[32]) const;
  const IRECT& trackRect(int i) const { return sliders_[i].track; }
  const IRECT& fillRect(int i) const { return sliders_[i].fill; }

private:
  struct Slider {
    IRECT track, textRect, fill;
    bool pressed = false, hover = false, touched = false;
  };

  std::vector<int> params_;
  int pageParam_;
  bool bipolar_;
  IColor color_, hoverColor_;
  std::array<Slider, kSliders> sliders_;
  int32_t* touchedParam_;
};
