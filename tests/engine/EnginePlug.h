// A small plug-in that owns an engine and dispatches parameter changes to the engine's handlers
// by index range, as the real plug-in does.
#pragma once

#include "common/ParamIndex.h"
#include "core/ParameterTable.h"
#include "engine/ControlEngine.h"
#include "core/ParameterGroups.h"
#include "kit/IPlugBase.h"

#include <memory>

class EnginePlug : public IPlugBase {
public:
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
  void set(int index, double value) {
    getParam(index)->set(value);
    notifyParamChange(index);
  }
  void onParamChange(int index) override {
    const IParam* p = getParam(index);
    const double v = p ? p->value() : 0.0;
    if (index >= 1 && index <= 15) {
      customTable = paramgroups::applyOscillator(e, index, v);
    } else if (index >= param::kLfoBase && index < param::kRoutingBase) {
      if (paramgroups::applyLfo(e, index, v)) {
        const int lfo = (index - param::kLfoBase) / 7;
        const int rate = param::lfoBase(lfo + 1) + param::kLfoRate;
        declareLfoRate(*getParam(rate), lfo + 1, e.lfos[lfo].syncActive != 0);
        onParamChange(rate);
      }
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
      getParam(index)->set(paramgroups::applyMidiOn(e, v));
    } else if (index >= param::kEnvelopeDisplay && index <= param::kEnvRetrigDisplay) {
      if (paramgroups::applyDisplay(e, *this, index))
        declareLfoFreqDisplay(*getParam(param::kLfoFreqDisplay), e.lfos[getParam(param::kLfoDisplay)->intValue() - 1].syncActive != 0);
    } else if (p) {
      paramgroups::applyGeneral(e, index, v, p->getNormalized());
    }
  }

private:
  std::unique_ptr<ControlEngine> engine = std::make_unique<ControlEngine>();

public:
  ControlEngine& e = *engine;
  int customTable = -1;
};
