// An oscillator's waveform: a basic shape, or the custom table built from its 64 partials, which a
// spectrum view shows and lets the user draw. Arrows step through the waveforms, "A" and "D"
// return to the basic shape or custom table last shown, "S" opens the spectrum view.
#pragma once

#include "editor/IHoverDisplay.h"

#include <array>
#include <cstdint>

class IWaveformDisplay : public IHoverDisplay {
public:
  static constexpr int kPartials = 64;
  static constexpr int kShapePoints = 51;
  static constexpr int kColumns = 50;
  using ShapeTable = std::array<int, kShapePoints>;
  using PartialParams = std::array<int, kPartials>;

  // displayTable: 129 bytes around 127; amplitudes: linear, partial 1 first; name: a 25-byte
  // field; noteMode: 0 mono, 1 poly. All are the plug-in's and outlive the control.
  IWaveformDisplay(IPlugBase& plug, IRECT rect, int paramIdx, int oscIndex, IColor color, const uint8_t* displayTable,
                   const double* amplitudes, const char* name, const PartialParams& partialParams,
                   const int32_t* noteMode);

  void onMouseDown(int x, int y, const IMouseMod& mod) override;
  void onMouseDrag(int x, int y, int dx, int dy, const IMouseMod& mod) override;
  void draw(IGraphics& graphics) override;

  // Saw, square, triangle, noise: pixels from the centre line, negative is up.
  static const ShapeTable& shapeTable(int shape);

  int basicShapes() const { return basicShapes_; }
  bool spectrumView() const { return spectrumView_; }
  double zoom() const { return zoom_; }
  int scrollOffset() const { return offset_; }
  int lastBasicShape() const { return lastBasicShape_; }
  int32_t lastCustomWaveform() const { return lastCustomWaveform_; }
  // The highest offset the spectrum can scroll to at the present zoom.
  int maxScrollOffset() const;

private:
  void press(int x, int y, const IMouseMod& mod);
  void stepBack();
  void stepForward();
  // Partial p (0-based) and, zoomed out, the partials its column stands for take the level.
  void setPartialLevels(int p, int y, const IMouseMod& mod);

  double waveform() const { return value_ * topWaveform_; }
  int rounded(double waveformNumber) const;
  bool customSelected() const { return waveform() >= basicShapes_ - 0.5; }

  void drawShape(IGraphics& graphics);
  void drawCustomTable(IGraphics& graphics);
  void drawSpectrum(IGraphics& graphics);
  void drawButtons(IGraphics& graphics);
  void drawButton(IGraphics& graphics, const IRECT& rect, const char* label, bool selected);

  int osc_;
  int basicShapes_;
  // The waveform parameter's top value: one step of the normalised value is one waveform.
  int topWaveform_;
  IColor color_;
  const uint8_t* displayTable_;
  const double* amplitudes_;
  const char* name_;
  PartialParams partialParams_;
  const int32_t* noteMode_;

  int lastBasicShape_ = 0;
  int32_t lastCustomWaveform_;
  bool spectrumView_ = false;
  double zoom_ = 1.0;
  int offset_ = 0;

  IRECT nameRect_, prevRect_, nextRect_, aRect_, dRect_, sRect_, minusRect_, plusRect_;
  IText arrowText_, buttonText_, selectedText_, zoomText_, nameText_;
};
