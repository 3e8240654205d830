// The MIDI matrix strip: for the parameter last pressed in a knob, slider bank or value box, the
// MIDI matrix destination it belongs to, that destination's MIDI source and its amount. Dragging
// the source or amount box changes it (alt with the press resets it); the host is not informed.
#pragma once

#include "engine/MidiMatrixNames.h"
#include "kit/IControl.h"

#include <array>
#include <cstdint>
#include <string>

class IMMControl : public IControl {
public:
  using DestinationNames = std::array<midimatrix::Name, midimatrix::kDestinationCount>;
  using SourceNames = std::array<midimatrix::Name, midimatrix::kSourceCount>;
  enum DragMode { kNone, kSource, kAmount };

  IMMControl(IPlugBase& plug, IRECT rect, int32_t* touchedParam, const DestinationNames& destinationNames,
             const SourceNames& sourceNames);

  void onMouseDown(int x, int y, const IMouseMod& mod) override;
  void onMouseDrag(int x, int y, int dx, int dy, const IMouseMod& mod) override;
  void draw(IGraphics& graphics) override;

  // The destination a press on parameter q selects, or -1. The LFO section's "Freq." and "Gain"
  // knobs select the destination of the LFO being shown.
  int destinationFor(int q) const;
  int currentDestination() const { return destination_; }
  DragMode dragMode() const { return dragMode_; }
  // The three texts the strip shows.
  std::string destinationText() const;
  std::string sourceText() const;
  std::string amountText() const;

private:
  // Follows the touched parameter when it maps to a destination.
  void followTouched();
  void setAndNotify(int paramIdx, double value);

  int32_t* touchedParam_;
  int32_t destination_ = 0;
  DestinationNames destinationNames_;
  SourceNames sourceNames_;
  IRECT destinationRect_, sourceRect_, amountRect_;
  DragMode dragMode_ = kNone;
  IText destinationStyle_, boxStyle_;
};
