// A small plug-in that owns an engine and dispatches parameter changes to the parameter groups'
// handlers by index range, as the real plug-in does (without its effects, partials and switches).
#pragma once

#include "common/ParamIndex.h"
#include "core/OscillatorWavesHandlers.h"
#include "core/ParameterGroups.h"
#include "core/ParameterTable.h"
#include "dsp/OscillatorWaves.h"
#include "engine/ControlEngine.h"
#include "kit/IPlugBase.h"

#include <memory>

// A link that never streams: wave tables stay with the handlers.
class SilentWaveTablePort : public WaveTablePort {
public:
  // Reports not streaming and discards queued tables, so wave tables remain with the handlers.
  bool streaming() const override { return false; }
  bool tablePending(int) const override { return false; }
  void queueWaveTable(int, const uint8_t*) override {}
  void carryTablesWithCurrentFrame() override {}
  // Gives 69 for every oscillator.
  double oscillatorPitch(int) const override { return 69.0; }
};

class EnginePlug : public IPlugBase {
public:
  // Every parameter is passed through onParamChange once after being declared, so the engine
  // starts from the parameters' defaults.
  EnginePlug() : IPlugBase(info()) {
    declareAllParameters(*this, false);
    for (int i = 0; i < param::kCount; ++i) onParamChange(i);
  }
  static IPlugInfo info() {
    IPlugInfo i;
    i.paramCount = param::kCount;
    return i;
  }
  void processDoubleReplacing(double**, double**, int) override {}
  // The value is set before notifying, so handlers read the new value.
  void set(int index, double value) {
    getParam(index)->set(value);
    notifyParamChange(index);
  }
  // The branches are tested in order on index ranges. The general handler is only a fallback for
  // parameters that exist and fit no range.
  void onParamChange(int index) override {
    const IParam* p = getParam(index);
    const double v = p ? p->value() : 0.0;
    // The oscillator block covers 15 indices starting at oscPower(1).
    if (index >= param::oscPower(1) && index < param::oscPower(1) + 15) {
      paramgroups::applyOscillator(e, waveHandlers, index, v);
    } else if (index >= param::kLfoBase && index < param::kRoutingBase) {
      paramgroups::applyLfo(e, *this, index, v);
    } else if (index >= param::kEnvelopeBase && index < param::kLfoBase) {
      paramgroups::applyEnvelope(e, index, v);
    } else if (index >= param::kFilterPower && index <= param::kFilterAmount) {
      paramgroups::applyFilter(e, index, v);
    } else if (index >= param::kRoutingBase && index < param::kMasterTranspose) {
      paramgroups::applyRouting(e, index, v);
    } else if (index >= param::kMidiMatrixBase && index < param::kEnvelopeDisplay) {
      paramgroups::applyMidiMatrix(e, index, v);
    } else if (index == param::kNoteMode) {
      paramgroups::applyNoteMode(e, v);
    } else if (index == param::kMidiOn) {
      // MIDI On is written back with the value the engine returns, so the parameter can differ
      // from what was set.
      getParam(index)->set(paramgroups::applyMidiOn(e, v));
    } else if (index >= param::kEnvelopeDisplay && index <= param::kEnvRetrigDisplay) {
      paramgroups::applyDisplay(e, *this, index);
    } else if (p) {
      paramgroups::applyGeneral(e, index, v, p->getNormalized());
    }
  }

private:
  // Members are initialised in declaration order: engine first, then port, e, waves and
  // waveHandlers. e therefore binds to a live engine, and the handlers get a built port and waves.
  std::unique_ptr<ControlEngine> engine = std::make_unique<ControlEngine>();
  SilentWaveTablePort port;

public:
  ControlEngine& e = *engine;
  OscillatorWaves waves;
  // Built from this plug-in, the wave set above and the silent port; oscillator parameter changes
  // go through it.
  OscillatorWavesHandlers waveHandlers{*this, waves, port};
};
