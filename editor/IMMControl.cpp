/*
 * Draws the MIDI matrix strip and edits the selected destination's source and amount. Each draw
 * first maps the shared touched parameter to a destination, so the strip follows the last pressed
 * control. A press chooses which box later drags edit, and each write is clamped to the
 * parameter's range and sent with setParameterDirect.
 */
#include "editor/IMMControl.h"

#include "common/ParamIndex.h"
#include "editor/ControlCommon.h"
#include "editor/PanelStyle.h"
#include "kit/IGraphics.h"
#include "kit/IPlugBase.h"

#include <algorithm>
#include <cmath>

namespace {
using namespace param;

// For each MIDI matrix destination, the parameter whose press selects it.
constexpr int envelopeParam(int env, int offset) { return envelopeBase(env) + offset; }
// The position in this array is the destination number, so entries must stay in destination order
// and count kMidiMatrixDestinations. The LFO display parameters appear four times each and are
// resolved in destinationFor.
constexpr std::array<int, kMidiMatrixDestinations> kDestinationParams = {
    oscFine(1), oscAmplitude(1), oscFine(2), oscAmplitude(2), oscFine(3), oscAmplitude(3), kOsc1PulseWidth,
    envelopeParam(1, kEnvAttack), envelopeParam(1, kEnvDecay), envelopeParam(1, kEnvSustain),
    envelopeParam(1, kEnvRelease), envelopeParam(1, kEnvAmount),
    envelopeParam(2, kEnvAttack), envelopeParam(2, kEnvDecay), envelopeParam(2, kEnvSustain),
    envelopeParam(2, kEnvRelease), envelopeParam(2, kEnvAmount),
    envelopeParam(3, kEnvAttack), envelopeParam(3, kEnvDecay), envelopeParam(3, kEnvSustain),
    envelopeParam(3, kEnvRelease), envelopeParam(3, kEnvAmount),
    envelopeParam(4, kEnvAttack), envelopeParam(4, kEnvDecay), envelopeParam(4, kEnvSustain),
    envelopeParam(4, kEnvRelease), envelopeParam(4, kEnvAmount),
    // "LFO 1 Freq", "LFO 1 Gain" to "LFO 4 Freq", "LFO 4 Gain": one pair of knobs shows every LFO.
    kLfoFreqDisplay, kLfoAmountDisplay, kLfoFreqDisplay, kLfoAmountDisplay,
    kLfoFreqDisplay, kLfoAmountDisplay, kLfoFreqDisplay, kLfoAmountDisplay,
    kFilterCutoff, kFilterResonance, kFilterAttack, kFilterDecay, kFilterSustain, kFilterRelease, kFilterAmount,
    kMultiFxMix, kDelayMix, kReverbMix,
    kMasterAmplitude, kMasterAttack, kMasterDecay, kMasterSustain, kMasterRelease, kMasterAmount,
    kMasterTranspose, kGlideTime,
};
// Positions in the table above: the LFO pairs start at 27, after 7 oscillator and 20 envelope
// entries, and LFO 4's pair sits at 33 and 34.
constexpr int kLfo1Freq = 27, kLfo4Freq = 33, kLfo4Gain = 34;
} // namespace

IMMControl::IMMControl(IPlugBase& plug, IRECT rect, int32_t* touchedParam, const DestinationNames& destinationNames,
                       const SourceNames& sourceNames)
    : IControl(plug, rect), touchedParam_(touchedParam), destinationNames_(destinationNames), sourceNames_(sourceNames),
      destinationRect_(rect.L, rect.T + 1, rect.L + 65, rect.B), sourceRect_(rect.L + 65, rect.T, rect.L + 115, rect.B),
      amountRect_(rect.L + 120, rect.T, rect.L + 150, rect.B),
      destinationStyle_(panel::carlito(14, panel::kSlate, IText::Style::bold, IText::Align::center,
                                       IText::Quality::clearType)),
      boxStyle_(panel::carlito(14, panel::kWhite, IText::Style::bold, IText::Align::center,
                               IText::Quality::clearType)) {
  text_ = boxStyle_;
}

int IMMControl::destinationFor(int q) const {
  int d = -1;
  // The loop has no break, so the last match wins. The repeated LFO display parameters therefore
  // always land on 33 or 34.
  for (int i = 0; i < kMidiMatrixDestinations; ++i)
    if (kDestinationParams[i] == q) d = i;
  if (d == kLfo4Freq || d == kLfo4Gain) {
    const IParam* shown = plug_.getParam(kLfoDisplay);
    int lfo = std::clamp(shown ? static_cast<int>(shown->value()) : 1, 1, 4);
    // Picks the shown LFO's pair: with LFO 2 shown, Gain gives 27 + 2 × 1 + (34 - 33) = 30. A
    // missing display parameter counts as LFO 1.
    d = kLfo1Freq + 2 * (lfo - 1) + (d - kLfo4Freq);
  }
  return d;
}

void IMMControl::followTouched() {
  int d = destinationFor(*touchedParam_);
  // Parameters outside the table (-1) leave the previous destination selected.
  if (d >= 0) destination_ = d;
}

std::string IMMControl::destinationText() const { return destinationNames_[destination_].data(); }

std::string IMMControl::sourceText() const {
  const IParam* source = plug_.getParam(midiMatrixSource(destination_));
  // The stored value is truncated to a whole number and clamped into the name table. A missing
  // parameter shows the first name.
  int s = std::clamp(source ? static_cast<int>(source->value()) : 0, 0, midimatrix::kSourceCount - 1);
  return sourceNames_[s].data();
}

std::string IMMControl::amountText() const {
  const IParam* amount = plug_.getParam(midiMatrixAmount(destination_));
  // Without an amount parameter the box stays empty.
  return amount ? amount->valueText() : std::string();
}

void IMMControl::draw(IGraphics& graphics) {
  // Following the touched parameter at draw time means the strip changes only when it is redrawn.
  followTouched();
  panel::drawFittingText(graphics, destinationStyle_, destinationText().c_str(), destinationRect_, destinationRect_);
  IText onBox = boxStyle_;
  graphics.fillRoundRect(panel::kLfoOrange, sourceRect_, 3.0);
  // The white text colour is adjusted to stay readable on the orange box, and later on the green
  // one.
  onBox.color = panel::readableOn(boxStyle_.color, panel::kLfoOrange);
  panel::drawFittingText(graphics, onBox, sourceText().c_str(), sourceRect_, panel::insideBox(sourceRect_));
  graphics.fillRoundRect(panel::kMasterGreen, amountRect_, 3.0);
  onBox.color = panel::readableOn(boxStyle_.color, panel::kMasterGreen);
  panel::drawFittingText(graphics, onBox, amountText().c_str(), amountRect_, panel::insideBox(amountRect_));
}

void IMMControl::setAndNotify(int paramIdx, double value) {
  const IParam* param = plug_.getParam(paramIdx);
  if (!param) return;
  // Clamping keeps drags and resets inside the parameter's range.
  plug_.setParameterDirect(paramIdx, std::clamp(value, param->minimum(), param->maximum()));
  setDirty(false);
}

void IMMControl::onMouseDown(int x, int y, const IMouseMod& mod) {
  if (sourceRect_.contains(x, y)) {
    dragMode_ = kSource;
    if (mod.A) setAndNotify(midiMatrixSource(destination_), 0.0); // "None"
  } else if (amountRect_.contains(x, y)) {
    dragMode_ = kAmount;
    // Alt with the press resets the amount to 0.
    if (mod.A) setAndNotify(midiMatrixAmount(destination_), 0.0);
  } else {
    // A press on the destination text selects no box, so drags then do nothing.
    dragMode_ = kNone;
  }
}

void IMMControl::onMouseDrag(int x, int y, int dx, int dy, const IMouseMod& mod) {
  // A zero height would divide by zero below.
  if (dragMode_ == kNone || rect_.H() == 0) return;
  // One source per control height (15 pixels), or 4 % of amount; dragging up increases.
  double step = static_cast<double>(dy) / static_cast<double>(rect_.T - rect_.B);
  int paramIdx = dragMode_ == kSource ? midiMatrixSource(destination_) : midiMatrixAmount(destination_);
  const IParam* param = plug_.getParam(paramIdx);
  if (!param) return;
  // The change is added to the parameter's current value, so successive drag events build on each
  // other.
  setAndNotify(paramIdx, param->value() + (dragMode_ == kSource ? step : 4.0 * step));
}
